// The main log and the custom logs of the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "log/log_file.h"
#include "w6sys.h"

namespace w6 {

// Process-wide; every operation takes the registry's lock for its own run.
// Writers get a shared pointer to the file and write outside the lock, so a
// close on another thread only takes effect after their line is out.
class LogRegistry {
public:
    static LogRegistry &instance();

    // W6ERR_LOG_ALREADY_OPEN when the main log is open.
    uint32_t openMain(const std::string &name);
    // W6ERR_BAD_STATE when it is not open.
    uint32_t closeMain();

    // A custom log needs a process ini section of its name.  Opening a log
    // that is open already gives its handle with W6ERR_LOG_ALREADY_OPEN and
    // counts one more user; every open that wrote a handle needs a close.
    uint32_t openCustom(const std::string &name, W6HLOG &handle);
    // W6ERR_NOT_FOUND for a handle that is not open.
    uint32_t closeCustom(W6HLOG handle);

    // The file behind W6LOG_MAIN or a custom handle; null with the reason
    // in `code` when there is none.
    std::shared_ptr<LogFile> find(W6HLOG handle, uint32_t &code);

private:
    struct CustomLog {
        std::string name;
        std::shared_ptr<LogFile> file;
        unsigned long users = 0;
    };

    std::mutex lock_;
    std::shared_ptr<LogFile> main_;
    std::map<W6HLOG, CustomLog> custom_;
    W6HLOG lastHandle_ = 0;
};

} // namespace w6
