/*
 * Opens a log file for appending, creating its directory when needed, and writes finished lines to
 * it. The object owns the descriptor and closes it when the last shared pointer goes, so a writer
 * holding one can finish after the log was closed elsewhere.
 */
#include "log/log_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "w6sys.h"

namespace w6 {

uint32_t LogFile::open(const std::string &path, std::shared_ptr<LogFile> &out)
{
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (!directory.empty()) {
        // Only a directory made here is narrowed to its owner; one that
        // exists is the administrator's and keeps its mode.
        std::error_code error;
        // Errors here are not returned, since a directory that is still unusable makes the open
        // below fail.
        if (std::filesystem::create_directories(directory, error))
            std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
    }
    // O_APPEND moves each write to the current end of the file, even with several writers.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return W6ERR_LOG_FILE;
    out.reset(new LogFile(fd, path));
    return W6ERR_OK;
}

LogFile::~LogFile()
{
    ::close(fd_);
}

uint32_t LogFile::append(const std::string &line)
{
    const char *data = line.data();
    size_t left = line.size();
    while (left > 0) {
        // A short write is continued: if 60 of 100 bytes went out, the next call sends the
        // remaining 40.
        ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return W6ERR_LOG_FILE;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return W6ERR_OK;
}

} // namespace w6
