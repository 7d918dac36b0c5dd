// The W6Ini* functions over the ini registry.
#include <cstring>
#include <string>

#include "common/fault_point.h"
#include "ini/ini_registry.h"
#include "w6sys.h"

namespace {

w6::IniRegistry &registry()
{
    return w6::IniRegistry::instance();
}

} // namespace

extern "C" {

// A null or empty path is turned away before the registry is reached. The registry reads the file
// before it looks at its state, so an unreadable path gives W6ERR_INI_FILE even while a process
// ini is open.
W6_API uint32_t W6IniOpen(const char *path)
{
    W6_FAULT_POINT();
    if (path == nullptr || *path == '\0')
        return W6ERR_INVALID_ARGUMENT;
    return registry().openProcess(path);
}

W6_API int W6IniIsOpened(void)
{
    W6_FAULT_POINT_ANSWER(0);
    return registry().processOpen() ? 1 : 0;
}

W6_API uint32_t W6IniClose(void)
{
    W6_FAULT_POINT();
    return registry().closeProcess();
}

W6_API uint32_t W6IniCustOpen(W6HINI *ini, const char *path)
{
    W6_FAULT_POINT();
    if (ini == nullptr || path == nullptr || *path == '\0')
        return W6ERR_INVALID_ARGUMENT;
    return registry().openCustom(path, *ini);
}

W6_API uint32_t W6IniCustClose(W6HINI ini)
{
    W6_FAULT_POINT();
    // The process ini belongs to W6IniOpen/W6IniClose.
    if (ini == W6INI_PROCESS)
        return W6ERR_INVALID_ARGUMENT;
    return registry().closeCustom(ini);
}

// Returns the number of bytes copied, without the terminator. A result of size - 1 can mean the
// text was cut to fit.
W6_API uint32_t W6IniCustGetStr(W6HINI ini, char *buffer, uint32_t size, const char *section,
                                const char *key, const char *def)
{
    W6_FAULT_POINT_ANSWER(0);
    if (buffer == nullptr || size == 0)
        return 0;
    // Stays null for an unknown handle, a null section or key, and a missing entry, and all of
    // these fall back to `def`. A key that is present with an empty value counts as found and
    // gives "".
    const std::string *value = nullptr;
    // `value` points into this file, so the shared pointer must live until the copy below is done.
    auto file = registry().find(ini);
    if (file && section != nullptr && key != nullptr)
        value = file->value(section, key);
    const char *text = value != nullptr ? value->c_str() : (def != nullptr ? def : "");
    size_t length = value != nullptr ? value->size() : std::strlen(text);
    // size is at least 1 here, so size - 1 cannot wrap. With size 4 and the value "abcdef", "abc"
    // and a terminator are stored and 3 is returned.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// `size` holds the buffer's capacity on entry and the bytes used or needed on return. A null
// buffer with *size 0 asks for the length.
W6_API uint32_t W6IniCustGetSection(W6HINI ini, char *buffer, uint32_t *size, const char *section)
{
    W6_FAULT_POINT();
    if (size == nullptr || section == nullptr || (buffer == nullptr && *size != 0))
        return W6ERR_INVALID_ARGUMENT;
    auto file = registry().find(ini);
    if (!file)
        return W6ERR_INI_NOT_OPEN;
    const w6::IniFile::Section *found = file->section(section);
    // A missing section and one without keys look the same to the caller: success, size 0 and an
    // untouched buffer.
    if (found == nullptr || found->keys.empty()) {
        *size = 0;
        return W6ERR_OK;
    }
    std::string block;
    for (const auto &entry : found->keys) {
        block += entry.first;
        block += '=';
        block += entry.second;
        block += '\0';
    }
    // An extra terminator ends the list. Keys a=1 and b=22 take 4 + 5 + 1 = 10 bytes.
    block += '\0';
    // Must come before the cast, which would otherwise report a truncated length.
    if (block.size() > UINT32_MAX)
        return W6ERR_INTERNAL;
    uint32_t needed = static_cast<uint32_t>(block.size());
    if (needed > *size) {
        *size = needed;
        return W6ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, block.data(), needed);
    *size = needed;
    return W6ERR_OK;
}

// A non-zero answer from the callback ends the walk early, and the result is still W6ERR_OK.
W6_API uint32_t W6IniCustEnumSections(W6HINI ini, W6IniSectionFunc func, void *context)
{
    W6_FAULT_POINT();
    if (func == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    // Holding the pointer keeps the names valid even if the callback closes this very handle.
    auto file = registry().find(ini);
    if (!file)
        return W6ERR_INI_NOT_OPEN;
    // The callback runs without any lock held: it may call back into the
    // ini functions, and the file it walks cannot change.
    for (const auto &section : file->sections())
        if (func(section.name.c_str(), context) != 0)
            break;
    return W6ERR_OK;
}

W6_API uint32_t W6IniCustEnumKeys(W6HINI ini, const char *section, W6IniKeyFunc func, void *context)
{
    W6_FAULT_POINT();
    if (section == nullptr || func == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    auto file = registry().find(ini);
    if (!file)
        return W6ERR_INI_NOT_OPEN;
    // Unlike W6IniCustGetSection, a missing section is an error here, while one without keys
    // simply makes no calls.
    const w6::IniFile::Section *found = file->section(section);
    if (found == nullptr)
        return W6ERR_INI_NO_SECTION;
    // A repeated key is reported once per occurrence, whereas W6IniCustGetStr sees only its first
    // value.
    for (const auto &entry : found->keys)
        if (func(found->name.c_str(), entry.first.c_str(), entry.second.c_str(), context) != 0)
            break;
    return W6ERR_OK;
}

} // extern "C"
