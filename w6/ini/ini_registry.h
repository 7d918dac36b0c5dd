// The process ini file and the custom ini files opened by handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ini/ini_file.h"
#include "w6sys.h"

namespace w6 {

// Process-wide; every operation takes the registry's lock for its own run
// only.  Readers get a shared pointer to the immutable file, so a close on
// another thread never pulls the file from under them.
class IniRegistry {
public:
    static IniRegistry &instance();

    // W6ERR_BAD_STATE when the process ini is open already.
    uint32_t openProcess(const std::string &path);
    // W6ERR_INI_NOT_OPEN when it is not open.
    uint32_t closeProcess();
    bool processOpen();

    uint32_t openCustom(const std::string &path, W6HINI &handle);
    // W6ERR_NOT_FOUND for a handle that is not open.
    uint32_t closeCustom(W6HINI handle);

    // The file behind a handle (W6INI_PROCESS for the process ini); null when
    // the handle is not open.
    std::shared_ptr<const IniFile> find(W6HINI handle);

private:
    std::mutex lock_;
    std::shared_ptr<const IniFile> process_;
    std::map<W6HINI, std::shared_ptr<const IniFile>> custom_;
    W6HINI lastHandle_ = 0;
};

} // namespace w6
