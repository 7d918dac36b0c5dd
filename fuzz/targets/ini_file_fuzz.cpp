// Ini files as the platform reads them, and as the library loads them into
// its configuration store (every section and key, repeated keys numbered,
// "${}" references expanded when browsed).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/configuration.h"
#include "core/w6ini_config_provider.h"
#include "ini/ini_file.h"
#include "support/scratch_file.h"

namespace {

uint32_t ignoreValue(const char *, const char *, const char *, void *)
{
    return MV_ERR_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const fuzzing::ScratchFile file("fuzz.ini");
    std::string text(reinterpret_cast<const char *>(data), size);

    w6::IniFile parsed = w6::IniFile::parse(text, file.path());
    for (const w6::IniFile::Section &section : parsed.sections()) {
        for (const auto &key : section.keys)
            parsed.value(section.name, key.first);
    }

    file.write(text);
    morva::W6INIConfigProvider provider;
    std::string url = "w6ini://;file=" + file.path();
    if (provider.open(url.c_str()) != MV_ERR_OK)
        return 0;
    morva::Configuration config;
    config.load(provider);
    provider.close();
    config.browse("*", ignoreValue, nullptr, nullptr);
    return 0;
}
