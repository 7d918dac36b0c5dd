/*
 * Builds the two sides of a replication check and compares them: the tables a client ends up with
 * after a run of messages, and the live records read straight from the stream. apply() folds
 * messages into per-table row maps in arrival order, since an upsert, a deletion and a clear of
 * the same row give other results in another order. streamRows() fills the same kind of map
 * through a pull subscription and writes the stream sequence into the bytes, so that
 * rowsDifference() can compare revision and content directly.
 */
#include "client_tables.h"

#include <cstring>
#include <sstream>

#include "repl/stream_layout.h"

namespace repl_test {
namespace {

// Byte offsets in a record's data, after the 64-bit id at 0: the revision, then the deletion mark.
constexpr size_t kRevOffset = 8;
constexpr size_t kActOffset = 16;

// Reads through memcpy because the bytes need not be aligned. A value that does not fit gives 0,
// so a record of 20 bytes, too short for offset 16, counts as live.
int64_t int64At(const uint8_t *data, size_t size, size_t offset)
{
    int64_t value = 0;
    if (offset + sizeof value <= size)
        std::memcpy(&value, data + offset, sizeof value);
    return value;
}

} // namespace

void ClientTables::apply(const Received &message)
{
    switch (message.type) {
    case MV_MSG_REPLDATA: {
        // last_ follows the latest record even when it goes back: revisions 5, 7, 6, 7 count one
        // disorder, for the 6.
        if (message.rev <= last_)
            ++disorder_;
        last_ = message.rev;
        Rows &rows = tables_[message.index];
        int64_t id = int64At(message.data.data(), message.data.size(), 0);
        if (int64At(message.data.data(), message.data.size(), kActOffset) != 0) {
            rows.erase(id);
            break;
        }
        Row &row = rows[id];
        row.revision = message.rev;
        row.bytes = message.data;
        // The indicator bytes join the data so that one comparison covers both.
        row.bytes.insert(row.bytes.end(), message.nulls.begin(), message.nulls.end());
        break;
    }
    case MV_MSG_REPL_CLEARDELETED: {
        if (message.data.size() < 16)
            break;
        int64_t revision = int64At(message.data.data(), message.data.size(), 8);
        // The bound is strict: a row at exactly the given revision stays.
        std::erase_if(tables_[message.u32()], [&](const auto &row) { return row.second.revision < revision; });
        break;
    }
    case MV_MSG_REPL_LIFENUM:
        tables_.clear();
        break;
    default:
        break;
    }
}

void ClientTables::applyAll(const Inbox &inbox, size_t from)
{
    for (size_t i = from; i < inbox.got.size(); ++i)
        apply(inbox.got[i]);
}

std::string rowsDifference(const Rows &held, const Rows &wanted, size_t limit)
{
    std::ostringstream out;
    size_t found = 0;
    auto note = [&](int64_t id, const std::string &what) {
        // Counts past the limit too, which is how the closing text knows what was left out: 5
        // differences with a limit of 3 end in "2 more".
        if (found++ < limit)
            out << (found == 1 ? "" : "; ") << "row " << id << ": " << what;
    };
    for (const auto &[id, row] : wanted) {
        auto it = held.find(id);
        if (it == held.end()) {
            note(id, "missing in the client (revision " + std::to_string(row.revision) + " in the stream)");
        } else if (it->second.revision != row.revision) {
            note(id, "revision " + std::to_string(it->second.revision) + " in the client, " +
                         std::to_string(row.revision) + " in the stream");
        } else if (it->second.bytes != row.bytes) {
            const std::vector<uint8_t> &a = it->second.bytes;
            const std::vector<uint8_t> &b = row.bytes;
            // When one side is a prefix of the other, this stops at the shorter length: 3 bytes
            // against 5 give 3.
            size_t at = 0;
            while (at < a.size() && at < b.size() && a[at] == b[at])
                ++at;
            note(id, "at revision " + std::to_string(row.revision) + ": " + std::to_string(a.size()) +
                         " bytes in the client, " + std::to_string(b.size()) + " in the stream, first difference at byte " +
                         std::to_string(at));
        }
    }
    for (const auto &[id, row] : held) {
        if (!wanted.contains(id))
            note(id, "in the client at revision " + std::to_string(row.revision) + ", not live in the stream");
    }
    if (found > limit)
        out << "; " << found - limit << " more";
    return out.str();
}

bool streamRows(jsCtx *js, const std::string &stream, uint32_t table, Rows &rows, Rows *deleted)
{
    rows.clear();
    if (deleted != nullptr)
        deleted->clear();
    std::string filter = w6::repl::streamPrefix(stream) + ".r." + std::to_string(table) + ".>";
    jsSubOptions options;
    jsSubOptions_Init(&options);
    options.Stream = stream.c_str();
    options.Config.AckPolicy = js_AckNone;
    options.Config.MemoryStorage = true;
    natsSubscription *sub = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_PullSubscribe(&sub, js, filter.c_str(), nullptr, nullptr, &options, &jerr) != NATS_OK)
        return false;
    bool ok = true;
    bool more = true;
    while (ok && more) {
        natsMsgList list{};
        // Takes up to 512 records and waits at most a second. The pending count of the last record
        // read ends the loop, so a table with records does not cost a further time-out.
        natsStatus s = natsSubscription_Fetch(&list, sub, 512, 1000, &jerr);
        if (s == NATS_TIMEOUT)
            break; // an empty table
        ok = s == NATS_OK;
        for (int i = 0; ok && i < list.Count; ++i) {
            jsMsgMetaData *meta = nullptr;
            ok = natsMsg_GetMetaData(&meta, list.Msgs[i]) == NATS_OK;
            if (!ok)
                break;
            const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(list.Msgs[i]));
            auto size = static_cast<size_t>(natsMsg_GetDataLength(list.Msgs[i]));
            int64_t id = int64At(data, size, 0);
            Rows *into = int64At(data, size, kActOffset) == 0 ? &rows : deleted;
            if (into != nullptr) {
                // A client gets the stream sequence as the record's replRev.
                Row &row = (*into)[id];
                row.revision = static_cast<int64_t>(meta->Sequence.Stream);
                row.bytes.assign(data, data + size);
                // Without this, rows equal in all else would differ from byte 8 on. A record too
                // short for the field is left as it is.
                if (size >= kRevOffset + sizeof row.revision)
                    std::memcpy(row.bytes.data() + kRevOffset, &row.revision, sizeof row.revision);
            }
            more = meta->NumPending != 0;
            jsMsgMetaData_Destroy(meta);
        }
        natsMsgList_Destroy(&list);
    }
    natsSubscription_Unsubscribe(sub);
    natsSubscription_Destroy(sub);
    return ok;
}

} // namespace repl_test
