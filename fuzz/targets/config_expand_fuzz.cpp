// "${key}" references of the configuration store: any set of keys and values
// an ini file can carry, browsed as a client browses them.  Expansion must
// end and must stay within memory for every graph of references.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/configuration.h"

namespace {

uint32_t countValue(const char *, const char *, const char *value, void *userData)
{
    *static_cast<size_t *>(userData) += std::string(value).size();
    return MV_ERR_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    morva::Configuration config;
    // Short keys from a small alphabet so that references find their keys.
    uint32_t keys = input.ConsumeIntegralInRange<uint32_t>(1, 16);
    for (uint32_t i = 0; i < keys && input.remaining_bytes() > 0; ++i) {
        std::string key = "s." + input.ConsumeRandomLengthString(6);
        config.put(key, input.ConsumeRandomLengthString(64));
    }
    size_t total = 0;
    config.browse("s.*", countValue, &total, nullptr);
    config.browse("s.*.", countValue, &total, nullptr);
    std::string expanded;
    if (config.expand("s.x", input.ConsumeRemainingBytesAsString(), expanded) == MV_ERR_OK &&
        expanded.size() > morva::Configuration::kMaxExpanded)
        std::abort(); // the bound holds whatever the keys say
    return 0;
}
