// A client that can be killed at any moment and continue without losing or
// repeating a record: it writes every record it processes to its journal
// (one write(2) per record, so a kill leaves whole lines only), and at start
// continues each table after the last revision its journal holds, with the
// listener's "rev.<table>" open settings.  A record is processed exactly
// when its line is in the journal.
//
//   journal_client <port> <journal> [until-revision]
// Without until-revision it runs until killed; with it, it closes cleanly
// once a record of that revision or later arrived.  Journal lines:
// "<table> <revision> <replID>".
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "morva.h"

namespace {

struct Journal {
    int fd = -1;
    int64_t until = 0;
    bool done = false;
    bool failed = false;
};

std::map<std::string, int64_t> lastRevisions(const char *path)
{
    std::map<std::string, int64_t> last;
    std::ifstream in(path);
    std::string table;
    int64_t rev = 0;
    int64_t id = 0;
    while (in >> table >> rev >> id)
        last[table] = rev;
    return last;
}

uint32_t onMessage(mv_conn_t *, mv_listener_t *, const mv_msg_t *msg, void *context)
{
    auto &journal = *static_cast<Journal *>(context);
    if (msg->type != MV_MSG_REPLDATA)
        return 0;
    const auto *record = reinterpret_cast<const mv_msg_repldata_t *>(msg);
    int64_t id = 0;
    if (record->data_size >= sizeof id)
        std::memcpy(&id, record->data, sizeof id);
    char line[128];
    int length = std::snprintf(line, sizeof line, "%s %" PRId64 " %" PRId64 "\n", record->msg_name,
                               static_cast<int64_t>(record->rev), id);
    if (length <= 0 || write(journal.fd, line, static_cast<size_t>(length)) != length)
        journal.failed = true;
    if (journal.until != 0 && record->rev >= journal.until)
        journal.done = true;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    Journal journal;
    journal.until = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : 0;
    std::string settings;
    for (const auto &[table, rev] : lastRevisions(argv[2])) {
        settings += (settings.empty() ? "" : ";") + std::string("rev.") + table + "=" + std::to_string(rev + 1);
        if (journal.until != 0 && rev >= journal.until)
            journal.done = true; // processed already in an earlier run
    }
    journal.fd = open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (journal.fd < 0)
        return 1;
    std::string url = std::string("w6tcp://127.0.0.1:") + argv[1] + ";app_name=journal_client";
    mv_conn_t *conn = nullptr;
    mv_listener_t *listener = nullptr;
    if (mv_env_open("log=std;subsystems=mq,replclient") != MV_ERR_OK || mv_conn_new(url.c_str(), &conn) != MV_ERR_OK ||
        mv_conn_open(conn, nullptr) != MV_ERR_OK)
        return 1;
    uint32_t state = MV_STATE_OPENING;
    for (int i = 0; i < 1500 && state != MV_STATE_ACTIVE; ++i) {
        mv_conn_process(conn, 20, 0);
        mv_conn_getstate(conn, &state);
    }
    if (state != MV_STATE_ACTIVE || mv_lsn_new(conn, "w6repl://TRADES", onMessage, &journal, &listener) != MV_ERR_OK ||
        mv_lsn_open(listener, settings.c_str()) != MV_ERR_OK)
        return 1;
    std::printf("open settings: %s\n", settings.c_str());
    std::fflush(stdout);
    while (!journal.done && !journal.failed) {
        uint32_t rc = mv_conn_process(conn, 20, 0);
        if (rc != MV_ERR_OK && rc != MV_ERR_TIMEOUT)
            return 1;
    }
    mv_lsn_close(listener);
    mv_lsn_destroy(listener);
    mv_conn_close(conn);
    mv_conn_destroy(conn);
    mv_env_close();
    close(journal.fd);
    return journal.failed ? 1 : 0;
}
