// The environment's configuration store: values under "<section>.<key>"
// keys, which may refer to other keys with "${key}".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "morva.h"

namespace morva {

class IConfigProvider;

// No lock of its own: the client calls the configuration functions from one
// thread at a time, while no other library call runs.
class Configuration {
public:
    // Collects everything the provider browses, then stores it in key order
    // replacing existing values; nothing is stored when the browse fails.
    uint32_t load(IConfigProvider &provider);

    void put(const std::string &key, const std::string &value);

    // Copies the raw value of `key` (or `def` when it is missing; null `def`
    // makes a missing key MV_ERR_INVALIDARGUMENT).  A null buffer counts as
    // size 0; when the value does not fit, *size receives the bytes needed
    // and the result is MV_ERR_BUFFERTOOSMALL.
    uint32_t get(const char *key, char *buffer, uint32_t *size, const char *def) const;

    // One key ("sec.key", raw value, `def` serves a missing key), every key
    // with a prefix ("sec.*") or the direct keys of a section ("sec.*."),
    // the last two with expanded values and stopped by a non-zero answer.
    uint32_t browse(const std::string &pattern, mv_config_callback_t callback, void *userData,
                    const char *def) const;

    // The value with its "${name}" references replaced by the expanded
    // values of those keys, in `out`.  A reference to a missing key, and one
    // that would expand a key inside its own expansion, stays as written.
    // MV_ERR_OVERFLOW when the references nest deeper than kMaxDepth or the
    // text would grow beyond kMaxExpanded bytes: a file of a few kilobytes
    // must not make hundreds of megabytes, nor a long chain of keys take
    // quadratic time over a browse.
    uint32_t expand(const std::string &key, const std::string &value, std::string &out) const;

    static constexpr size_t kMaxDepth = 32;
    static constexpr size_t kMaxExpanded = 1u << 20;

    size_t size() const { return values_.size(); }

private:
    uint32_t browseOne(const std::string &pattern, mv_config_callback_t callback, void *userData,
                       const char *def) const;
    uint32_t browsePrefix(const std::string &pattern, const std::string &prefix, bool directOnly,
                          mv_config_callback_t callback, void *userData) const;

    std::map<std::string, std::string> values_;
};

} // namespace morva
