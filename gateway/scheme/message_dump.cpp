/*
 * Renders a message record as one line of text, a head chosen by the record type followed by a
 * body for records that carry data. The body is built first as a string, preferably as a field
 * listing by the scheme and otherwise as a hex dump, and the head's format then appends it while
 * writing to the caller's buffer. Record types are told apart by `type` alone, which must match
 * the structure really passed, since the casts rely on it.
 */
#include "message_dump.h"

#include <string>

#include "field_listing.h"
#include "formatter.h"
#include "hex_dump.h"

namespace morva {

namespace {

// Follows `index` links from the head, so index 0 is the first message. Returns null when the list
// ends earlier, which the caller treats as no layout.
const mv_message_desc_t *messageAt(const mv_scheme_desc_t &scheme, size_t index)
{
    const mv_message_desc_t *message = scheme.messages;
    for (size_t i = 0; message && i < index; ++i)
        message = message->next;
    return message;
}

std::string dumpBody(const mv_msg_t &msg, const mv_scheme_desc_t *scheme)
{
    std::string body;
    if (msg.data_size == 0)
        return body;
    // A record that announces a size but has no data pointer gets an empty body.
    const auto *data = static_cast<const unsigned char *>(msg.data);
    if (!data)
        return body;
    if (scheme && (msg.type == MV_MSG_DATA || msg.type == MV_MSG_REPLDATA)) {
        // Both records keep the message index at the same place.
        const auto &record = reinterpret_cast<const mv_msg_data_t &>(msg);
        const mv_message_desc_t *message = messageAt(*scheme, record.msg_index);
        // The listing is tried only if the data covers the whole layout; a shorter record goes to
        // the hex dump.
        if (message && message->size <= msg.data_size) {
            // Only REPLDATA records carry null indicators; for DATA the structure keeps its
            // default state.
            NullIndicators nulls;
            if (msg.type == MV_MSG_REPLDATA) {
                const auto &repl = reinterpret_cast<const mv_msg_repldata_t &>(msg);
                nulls.bytes = repl.nulls;
                nulls.count = repl.num_nulls;
            }
            if (appendFieldListing(body, *message, data, msg.data_size, nulls))
                return body;
        }
    }
    appendHexDump(body, data, msg.data_size);
    return body;
}

int formatHead(const mv_msg_t &msg, const std::string &body, char *buffer, size_t capacity)
{
    // Widened because "%llu" needs this exact type whatever the width of size_t, and a mismatch in
    // variable arguments is undefined behaviour.
    auto size = static_cast<unsigned long long>(msg.data_size);
    switch (msg.type) {
    case MV_MSG_OPEN: return format(buffer, capacity, "OPEN(0x%X)", msg.type);
    case MV_MSG_CLOSE: return format(buffer, capacity, "CLOSE(0x%X)", msg.type);
    case MV_MSG_TN_BEGIN: return format(buffer, capacity, "TN BEGIN(0x%X)", msg.type);
    case MV_MSG_TN_COMMIT: return format(buffer, capacity, "TN COMMIT(0x%X)", msg.type);
    case MV_MSG_DATA: {
        const auto &data = reinterpret_cast<const mv_msg_data_t &>(msg);
        return format(buffer, capacity, "DATA(0x%X) [size=%llu, id=0x%X, index=%llu, name='%s', userid=%d, addr='%s'] %s",
                      msg.type, size, data.msg_id, static_cast<unsigned long long>(data.msg_index), data.msg_name,
                      static_cast<int>(data.user_id), data.addr, body.c_str());
    }
    case MV_MSG_REPLDATA: {
        const auto &repl = reinterpret_cast<const mv_msg_repldata_t &>(msg);
        return format(buffer, capacity, "REPLDATA(0x%X) [size=%llu, id=0x%X, index=%llu, name='%s', rev=%lld] %s",
                      msg.type, size, repl.msg_id, static_cast<unsigned long long>(repl.msg_index), repl.msg_name,
                      static_cast<long long>(repl.rev), body.c_str());
    }
    default:
        return format(buffer, capacity, "--unknown--(0x%X) [size=%llu] %s", msg.type, size, body.c_str());
    }
}

} // namespace

uint32_t dumpMessage(const mv_msg_t &msg, const mv_scheme_desc_t *scheme, char *buffer, size_t capacity,
                     size_t &length)
{
    std::string body;
    // These four heads do not print a body, so none is built for them.
    if (msg.type != MV_MSG_OPEN && msg.type != MV_MSG_CLOSE && msg.type != MV_MSG_TN_BEGIN &&
        msg.type != MV_MSG_TN_COMMIT)
        body = dumpBody(msg, scheme);
    int result = formatHead(msg, body, buffer, capacity);
    if (result < 0)
        return MV_ERR_INTERNAL;
    length = static_cast<size_t>(result);
    return MV_ERR_OK;
}

} // namespace morva
