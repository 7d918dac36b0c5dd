/*
 * Registers the library and, for the platforms "net" and "java", its binding module with the
 * platform's version statistics. registerModules looks for the file among the objects loaded in
 * the process and passes its path to W6MQStatSetBinaryModuleVersion, which fills a static record.
 * The id in that record is the state that counts: nonzero means registered and blocks a second
 * registration, and unregisterLibrary sets it back to 0 for the library alone.
 */
#include "core/module_statistics.h"

#include <cstdint>
#include <link.h>
#include <unistd.h>

#include "w6sys.h"

namespace morva {
namespace {

// What the platform fills for one registered module.
struct ModuleRecord {
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    uint32_t id = 0;
    char name[255] = {};
    char path[260] = {};
};

ModuleRecord &libraryModule()
{
    static ModuleRecord record;
    return record;
}

ModuleRecord &netModule()
{
    static ModuleRecord record;
    return record;
}

ModuleRecord &javaModule()
{
    static ModuleRecord record;
    return record;
}

// The result is not used: statistics are best effort, and a failure leaves
// the id at 0 so that the next environment tries again.
void registerModule(const std::string &path, ModuleRecord &record)
{
    W6MQStatSetBinaryModuleVersion(path.c_str(), &record.versionMajor, &record.versionMinor, &record.id,
                                   record.name, sizeof record.name, record.path, sizeof record.path);
}

struct Search {
    const std::string *name;
    std::string path;
};

int matchModule(struct dl_phdr_info *info, size_t, void *context)
{
    auto *search = static_cast<Search *>(context);
    // The main program is listed with an empty name, so it never matches here; registerModules
    // falls back to programPath for it.
    if (info->dlpi_name == nullptr || *info->dlpi_name == '\0')
        return 0;
    std::string path = info->dlpi_name;
    size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string &name = *search->name;
    // With the name "libmorva.so", both "libmorva.so" and "libmorva.so.2" match, while
    // "libmorva_net.so" does not: the whole name must come first, and only a '.' may follow it.
    if (file == name || (file.size() > name.size() && file.compare(0, name.size(), name) == 0 &&
                         file[name.size()] == '.')) {
        search->path = path;
        // A nonzero result ends dl_iterate_phdr, so the first match wins.
        return 1;
    }
    return 0;
}

void registerBinding(const char *moduleName, ModuleRecord &record)
{
    if (record.id != 0)
        return;
    std::string path = ModuleStatistics::findLoadedModule(moduleName);
    if (!path.empty())
        registerModule(path, record);
}

} // namespace

std::string ModuleStatistics::findLoadedModule(const std::string &name)
{
    Search search{&name, std::string()};
    dl_iterate_phdr(matchModule, &search);
    return search.path;
}

std::string ModuleStatistics::programPath()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure gives -1 and thus an empty path.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

void ModuleStatistics::registerModules(const std::string &platform)
{
    ModuleRecord &library = libraryModule();
    if (library.id != 0)
        return;
    std::string path = findLoadedModule("libmorva.so");
    registerModule(path.empty() ? programPath() : path, library);
    if (platform == "net")
        registerBinding("libmorva_net.so", netModule());
    else if (platform == "java")
        registerBinding("libmorva_jni.so", javaModule());
}

void ModuleStatistics::unregisterLibrary()
{
    ModuleRecord &library = libraryModule();
    if (library.id == 0)
        return;
    W6MQStatUnregisterModule(library.id);
    library.id = 0;
}

} // namespace morva
