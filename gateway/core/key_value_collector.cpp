/*
 * Collects walked pairs in a map and keeps a counter only for keys that come more than once.
 */
#include "core/key_value_collector.h"

#include "morva.h"
#include "scheme/formatter.h"

namespace morva {

uint32_t KVCB::onKeyValue(const char *key, const char *value)
{
    if (key == nullptr || value == nullptr)
        return MV_ERR_INVALIDARGUMENT;
    auto first = values_.find(key);
    if (first == values_.end()) {
        values_.emplace(key, value);
        return MV_ERR_OK;
    }
    auto counter = repeats_.find(key);
    if (counter == repeats_.end()) {
        // The counter is the next free number; it starts at 1 because the first value, stored
        // without a number, takes ".0" here.
        counter = repeats_.emplace(key, 1).first;
        values_[std::string(key) + ".0"] = first->second;
    }
    char number[24];
    if (format(number, sizeof number, "%lu", counter->second) < 0)
        return MV_ERR_INTERNAL;
    values_[std::string(key) + "." + number] = value;
    ++counter->second;
    return MV_ERR_OK;
}

} // namespace morva
