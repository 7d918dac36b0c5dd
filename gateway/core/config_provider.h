// Sources of configuration values.
#pragma once

#include <cstdint>

namespace morva {

// Receives one key and value of a provider's walk.
class IKVCallback {
public:
    virtual ~IKVCallback() = default;
    virtual uint32_t onKeyValue(const char *key, const char *value) = 0;
};

// A source of configuration values (an ini file).  A provider lives for one
// load: open, browse, close.
class IConfigProvider {
public:
    virtual ~IConfigProvider() = default;
    // `url` (may be null) says where to read from.
    virtual uint32_t open(const char *url) = 0;
    virtual uint32_t close() = 0;
    // Calls the callback once for every key and value.
    virtual uint32_t browse(IKVCallback &callback) = 0;
};

} // namespace morva
