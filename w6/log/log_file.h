// An open log file: appends whole lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace w6 {

class LogFile {
public:
    // Opens (creating it with mode 0600, and its directory with 0700, when
    // missing) for appending; W6ERR_LOG_FILE when that fails.
    static uint32_t open(const std::string &path, std::shared_ptr<LogFile> &out);

    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // One write call per line, so lines written by several threads or
    // processes to the same file never mix.  W6ERR_LOG_FILE on failure.
    uint32_t append(const std::string &line);

    const std::string &path() const { return path_; }

private:
    LogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

} // namespace w6
