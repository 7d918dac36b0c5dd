/*
 * Decides which file a log name stands for. A path from the process ini wins, and otherwise the
 * name is placed in a directory chosen from the environment. Directories are passed around with
 * their trailing slash, so paths are built by plain concatenation.
 */
#include "log/log_location.h"

#include <cstdlib>

#include "ini/ini_file.h"

namespace w6 {
namespace {

std::string withSlash(std::string directory)
{
    // An empty directory stays empty, because adding a slash would turn the current directory into
    // the root.
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return directory;
}

// An unset variable and an empty one both come back as "", so either moves the search on to the
// next choice.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

bool isValidLogName(const std::string &name)
{
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::string defaultLogDirectory()
{
    std::string directory = environment("W6_LOG_DIR");
    if (!directory.empty())
        return withSlash(directory);
    directory = environment("XDG_STATE_HOME");
    if (!directory.empty())
        return withSlash(directory) + "w6/";
    directory = environment("HOME");
    if (!directory.empty())
        return withSlash(directory) + ".local/state/w6/";
    return std::string();
}

std::string logFilePath(const std::string &name, const IniFile *processIni)
{
    const std::string *file = processIni != nullptr ? processIni->value(name, "file") : nullptr;
    // With the ini at /etc/w6/app.ini, "logs/a.log" becomes /etc/w6/logs/a.log, while a path
    // starting with '/' is used as it stands. An empty value counts as absent.
    if (file != nullptr && !file->empty())
        return (*file)[0] == '/' ? *file : processIni->directory() + *file;
    return defaultLogDirectory() + name + ".log";
}

} // namespace w6
