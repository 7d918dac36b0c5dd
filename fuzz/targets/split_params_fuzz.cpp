// Parameter strings as the user types them into the tool: split at any
// separator, items picked by name, values looked up.
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "params/paramstrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    char separator = input.ConsumeBool() ? ';' : input.ConsumeIntegral<char>();
    std::vector<std::string> names;
    for (int i = input.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
        names.push_back(input.ConsumeRandomLengthString(8));
    std::string text = input.ConsumeRemainingBytesAsString();

    std::vector<std::string> items = glintor::SplitParams(text, separator);
    glintor::SelectParams(text, names);
    for (const std::string &name : names)
        glintor::ParamValue(items, name);
    return 0;
}
