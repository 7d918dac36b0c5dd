// W6MQStatSetBinaryModuleVersion / W6MQStatUnregisterModule.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/fault_point.h"
#include "common/module_stats.h"
#include "w6sys.h"

namespace {

// realpath allocates its result with malloc, so it must be released with free, not delete.
struct FreeDeleter {
    void operator()(char *text) const { std::free(text); }
};

std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    // Without a slash the whole text is the name; "/opt/libmorva.so.1" gives "libmorva.so.1".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies text with its terminator; the caller checked the size.
void copyText(const std::string &text, char *buffer)
{
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

} // namespace

extern "C" {

// Everything that can be refused is checked before the first output is written, so an error code
// leaves the caller's variables and buffers untouched and no module registered. Each success adds
// an entry of its own, even for the same file, and its id is what W6MQStatUnregisterModule takes.
W6_API uint32_t W6MQStatSetBinaryModuleVersion(const char *module_path, uint32_t *version_major,
                                               uint32_t *version_minor, uint32_t *module_id,
                                               char *name, uint32_t name_size,
                                               char *path, uint32_t path_size)
{
    W6_FAULT_POINT();
    if (module_path == nullptr || *module_path == '\0' || version_major == nullptr ||
        version_minor == nullptr || module_id == nullptr || name == nullptr || path == nullptr)
        return W6ERR_INVALID_ARGUMENT;

    // The null buffer makes realpath allocate one of the right size; the file must exist for it to
    // resolve.
    std::unique_ptr<char, FreeDeleter> resolved(realpath(module_path, nullptr));
    if (!resolved)
        return W6ERR_NOT_FOUND;

    w6::ModuleStats::Module module;
    module.name = baseName(module_path);
    module.path = resolved.get();
    // The given name may be a symbolic link (libmorva.so.1); the version is
    // in the name of the file it leads to.
    module.version = w6::versionFromFileName(baseName(module.path));
    // The terminator counts: "libmorva.so.1" has 13 characters and needs a name_size of 14.
    if (module.name.size() + 1 > name_size || module.path.size() + 1 > path_size)
        return W6ERR_BUFFER_TOO_SMALL;

    copyText(module.name, name);
    copyText(module.path, path);
    *version_major = module.version.major;
    *version_minor = module.version.minor;
    *module_id = w6::ModuleStats::instance().add(std::move(module));
    return W6ERR_OK;
}

W6_API uint32_t W6MQStatUnregisterModule(uint32_t module_id)
{
    W6_FAULT_POINT();
    if (module_id == 0)
        return W6ERR_INVALID_ARGUMENT;
    // Ids are not reused, so a second call with the same id answers not found instead of removing
    // another module.
    return w6::ModuleStats::instance().remove(module_id) ? W6ERR_OK : W6ERR_NOT_FOUND;
}

} // extern "C"
