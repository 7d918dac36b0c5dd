// The modules registered for version statistics.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace w6 {

struct ModuleVersion {
    uint32_t major = 0;
    uint32_t minor = 0;
};

// Version numbers read from a shared object's file name: the first two
// numbers after ".so." ("libmorva.so.1.0.0" gives 1 and 0); 0 and 0 for a
// name without them (a program).
ModuleVersion versionFromFileName(const std::string &fileName);

// Process-wide table of registered modules; every operation is thread-safe.
class ModuleStats {
public:
    struct Module {
        std::string name; // file name as the module is known
        std::string path; // absolute path of the file
        ModuleVersion version;
    };

    static ModuleStats &instance();

    // Enters the module and returns its id, never 0.
    uint32_t add(Module module);
    bool remove(uint32_t id);
    size_t count();

private:
    std::mutex lock_;
    std::map<uint32_t, Module> modules_;
    uint32_t lastId_ = 0;
};

} // namespace w6
