#include "client_tables.h"

#include <cstring>

#include "repl/stream_layout.h"

namespace repl_test {
namespace {

constexpr size_t kActOffset = 16;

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
        if (message.rev <= last_)
            ++disorder_;
        last_ = message.rev;
        Rows &rows = tables_[message.index];
        int64_t id = int64At(message.data.data(), message.data.size(), 0);
        if (int64At(message.data.data(), message.data.size(), kActOffset) != 0)
            rows.erase(id);
        else
            rows[id] = message.rev;
        break;
    }
    case MV_MSG_REPL_CLEARDELETED: {
        if (message.data.size() < 16)
            break;
        int64_t revision = int64At(message.data.data(), message.data.size(), 8);
        std::erase_if(tables_[message.u32()], [&](const auto &row) { return row.second < revision; });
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

bool streamRows(jsCtx *js, const std::string &stream, uint32_t table, Rows &rows)
{
    rows.clear();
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
            if (int64At(data, size, kActOffset) == 0)
                rows[id] = static_cast<int64_t>(meta->Sequence.Stream);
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
