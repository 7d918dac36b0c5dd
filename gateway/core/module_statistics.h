// Version statistics of the library module and of the binding modules that
// load it, registered with the platform.
#pragma once

#include <string>

namespace morva {

// Process-wide.  Called from mv_env_open and mv_env_close only, which never
// run concurrently with any other library call.
class ModuleStatistics {
public:
    // Registers the library (or, when it is linked into the program, the
    // program) unless it is registered already, then the binding module of
    // the `platform` ("net", "java") when that is loaded and not registered.
    // Binding registrations are kept for the life of the process.
    static void registerModules(const std::string &platform);
    // Unregisters the library module.
    static void unregisterLibrary();

    // Path of the loaded shared object whose file name is `name` or starts
    // with `name` and "." (a versioned name); empty when none is loaded.
    static std::string findLoadedModule(const std::string &name);
    // Path of the running program.
    static std::string programPath();
};

} // namespace morva
