// The messages of a publisher's scheme, found by index, id and name without
// walking the scheme, and where each message wants its user stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/class_log.h"
#include "morva.h"

namespace morva {

class MessageCatalog {
public:
    // Empties the tables, then enters every message of `scheme` (may be
    // null) in scheme order.  A user-stamp field that the message does not
    // have is logged through `log` and left out.
    void rebuild(const mv_scheme_desc_t *scheme, const ClassLog &log);
    void clear();

    size_t size() const { return messages_.size(); }
    // Null for an index not below size().
    const mv_message_desc_t *byIndex(size_t index) const;
    // The index of the message with this id or name.
    std::optional<size_t> indexOfId(uint32_t id) const;
    std::optional<size_t> indexOfName(const std::string &name) const;
    // Byte offset of the user-stamp field of the message with this id.
    std::optional<uint32_t> stampOffset(uint32_t id) const;

private:
    void enterStamp(const mv_message_desc_t &message, const ClassLog &log);

    std::vector<const mv_message_desc_t *> messages_;
    std::map<uint32_t, size_t> byId_;
    std::map<std::string, size_t> byName_;
    std::map<uint32_t, uint32_t> stamps_;
};

} // namespace morva
