// KVCB: collects a provider's keys and values before they are stored, so
// that a failed browse stores nothing.
#pragma once

#include <map>
#include <string>

#include "core/config_provider.h"

namespace morva {

// A key that comes again is kept under numbered keys: the values first,
// second and third of "s.k" give "s.k" and "s.k.0" the first, "s.k.1" the
// second and "s.k.2" the third.
class KVCB : public IKVCallback {
public:
    uint32_t onKeyValue(const char *key, const char *value) override;

    const std::map<std::string, std::string> &values() const { return values_; }

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, unsigned long> repeats_;
};

} // namespace morva
