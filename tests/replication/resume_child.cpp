// A client in a process of its own: opens a "w6repl" listener on TRADES at
// the given port with the given settings, prints the revision of every
// record it receives until it has `count` of them, closes, and prints the
// resume state it was handed.
//
//   resume_child <port> <settings> <count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "morva.h"

namespace {

struct Seen {
    unsigned records = 0;
    std::string state;
};

uint32_t onMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
{
    auto &seen = *static_cast<Seen *>(context);
    if (msg->type == MV_MSG_REPLDATA) {
        const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(msg);
        std::printf("rev %s %lld\n", record->msg_name, static_cast<long long>(record->rev));
        ++seen.records;
    } else if (msg->type == MV_MSG_REPL_STATE) {
        seen.state = static_cast<const char *>(msg->data);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    std::string url = std::string("w6tcp://127.0.0.1:") + argv[1] + ";app_name=child";
    unsigned wanted = static_cast<unsigned>(std::atoi(argv[3]));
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
    if (mv_lsn_new(conn, "w6repl://TRADES", onMessage, &seen, &listener) != MV_ERR_OK ||
        mv_lsn_open(listener, argv[2]) != MV_ERR_OK)
        return 1;
    for (int i = 0; i < 1000 && seen.records < wanted; ++i)
        mv_conn_process(conn, 20, 0);
    mv_lsn_close(listener);
    std::printf("state %s\n", seen.state.c_str());
    mv_lsn_destroy(listener);
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    mv_env_close();
    return seen.records == wanted ? 0 : 3;
}
