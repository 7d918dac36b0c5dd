/*
 * Indexes the messages of a scheme descriptor so that a message is found by position, id or name
 * without walking the list. The tables hold borrowed pointers into the descriptor, so the owner
 * must clear or rebuild the catalog when it replaces or frees the scheme. The id, name and
 * position tables are filled in one pass, and the stamp table is filled from each message's hints
 * in that same pass.
 */
#include "message_catalog.h"


#include "core/settings.h"

namespace morva {

void MessageCatalog::clear()
{
    messages_.clear();
    byId_.clear();
    byName_.clear();
    stamps_.clear();
}

void MessageCatalog::rebuild(const mv_scheme_desc_t *scheme, const ClassLog &log)
{
    clear();
    if (scheme == nullptr)
        return;
    for (const mv_message_desc_t *message = scheme->messages; message != nullptr; message = message->next) {
        // Ids 5, 0, 5 give positions 0, 1 and 2: id 5 finds position 2, while the first message
        // stays reachable by position 0. Id 0 means no id, so position 1 is found by position or
        // name.
        size_t index = messages_.size();
        messages_.push_back(message);
        if (message->name != nullptr)
            byName_.insert_or_assign(message->name, index);
        if (message->id != 0) {
            byId_.insert_or_assign(static_cast<uint32_t>(message->id), index);
            enterStamp(*message, log);
        }
    }
}

// The hints are a settings string; only messages with an id can be stamped,
// since a posted record names its message by id.
void MessageCatalog::enterStamp(const mv_message_desc_t &message, const ClassLog &log)
{
    // A later message with the same id replaces an earlier one, stamp too.
    stamps_.erase(static_cast<uint32_t>(message.id));
    if (message.hints == nullptr)
        return;
    SettingsMap hints;
    parseSettings(message.hints, hints);
    auto stamp = hints.find("userstamp");
    if (stamp == hints.end())
        return;
    for (const mv_field_desc_t *field = message.fields; field != nullptr; field = field->next) {
        if (field->name != nullptr && stamp->second == field->name) {
            // Offset 0 is a valid stamp place, which is why lookups return an optional instead of
            // using zero for "none".
            stamps_.insert_or_assign(static_cast<uint32_t>(message.id), field->offset);
            return;
        }
    }
    log.logError("initScheme: userstamp field %s dosn't found in scheme.", stamp->second.c_str());
}

const mv_message_desc_t *MessageCatalog::byIndex(size_t index) const
{
    return index < messages_.size() ? messages_[index] : nullptr;
}

std::optional<size_t> MessageCatalog::indexOfId(uint32_t id) const
{
    auto found = byId_.find(id);
    return found != byId_.end() ? std::optional<size_t>(found->second) : std::nullopt;
}

std::optional<size_t> MessageCatalog::indexOfName(const std::string &name) const
{
    auto found = byName_.find(name);
    return found != byName_.end() ? std::optional<size_t>(found->second) : std::nullopt;
}

std::optional<uint32_t> MessageCatalog::stampOffset(uint32_t id) const
{
    auto found = stamps_.find(id);
    return found != stamps_.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
}

} // namespace morva
