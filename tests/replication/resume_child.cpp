// A client in a process of its own: opens a listener of the given URL on
// the router at the given port with the given settings, prints every record
// and control message it receives until it has `count` records (0: until
// the replay is caught up), closes, and prints the resume state it was
// handed.
//
//   resume_child <port> <listener url> <settings> <count>
//
// Lines: "rev <table> <rev> <index> <data> <indicators>" per record, the
// bytes in hexadecimal ("-" for a record without indicators),
// "cleared <index> <rev>", "life <number>", and at the end "state <text>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "morva.h"

namespace {

struct Seen {
    unsigned records = 0;
    bool online = false;
    std::string state;
};

std::string hex(const uint8_t *bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return "-";
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

long long int64At(const void *data, uint32_t size, size_t offset)
{
    int64_t value = 0;
    if (data != nullptr && offset + sizeof value <= size)
        std::memcpy(&value, static_cast<const char *>(data) + offset, sizeof value);
    return static_cast<long long>(value);
}

uint32_t onMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
{
    auto &seen = *static_cast<Seen *>(context);
    if (msg->type == MV_MSG_REPLDATA) {
        const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(msg);
        std::printf("rev %s %lld %lu %s %s\n", record->msg_name, static_cast<long long>(record->rev),
                    static_cast<unsigned long>(record->msg_index),
                    hex(static_cast<const uint8_t *>(record->data), record->data_size).c_str(),
                    hex(record->nulls, record->num_nulls).c_str());
        ++seen.records;
    } else if (msg->type == MV_MSG_REPL_CLEARDELETED && msg->data_size >= 16) {
        uint32_t index = 0;
        std::memcpy(&index, msg->data, sizeof index);
        std::printf("cleared %u %lld\n", index, int64At(msg->data, msg->data_size, 8));
    } else if (msg->type == MV_MSG_REPL_LIFENUM && msg->data_size >= 4) {
        uint32_t life = 0;
        std::memcpy(&life, msg->data, sizeof life);
        std::printf("life %u\n", life);
    } else if (msg->type == MV_MSG_REPL_ONLINE) {
        seen.online = true;
    } else if (msg->type == MV_MSG_REPL_STATE) {
        seen.state = static_cast<const char *>(msg->data);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    std::string url = std::string("w6tcp://127.0.0.1:") + argv[1] + ";app_name=child";
    unsigned wanted = static_cast<unsigned>(std::atoi(argv[4]));
    mv_conn_t *conn = nullptr;
    mv_listener_t *listener = nullptr;
    Seen seen;
    if (mv_env_open("log=std") != MV_ERR_OK || mv_conn_new(url.c_str(), &conn) != MV_ERR_OK ||
        mv_conn_open(conn, nullptr) != MV_ERR_OK)
        return 1;
    uint32_t state = MV_STATE_OPENING;
    for (int i = 0; i < 1000 && state != MV_STATE_ACTIVE; ++i) {
        mv_conn_process(conn, 20, 0);
        mv_conn_getstate(conn, &state);
    }
    if (mv_lsn_new(conn, argv[2], onMessage, &seen, &listener) != MV_ERR_OK || mv_lsn_open(listener, argv[3]) != MV_ERR_OK)
        return 1;
    auto done = [&] { return wanted != 0 ? seen.records >= wanted : seen.online; };
    for (int i = 0; i < 3000 && !done(); ++i)
        mv_conn_process(conn, 20, 0);
    mv_lsn_close(listener);
    std::printf("state %s\n", seen.state.c_str());
    mv_lsn_destroy(listener);
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    mv_env_close();
    return done() ? 0 : 3;
}
