// A client process killed (SIGKILL) in the middle of a stream and started
// again: it continues each table after the last record it processed, so
// that over all its runs it has processed every record the publisher got
// acknowledged exactly once.  The client is journal_client; the publisher
// writes all the while.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "record_publisher.h"
#include "replication/repl_fixture.h"

extern char **environ;

namespace reliability_test {
namespace {

using namespace std::chrono_literals;

class ClientKillTest : public repl_test::ReplTest {
protected:
    // Starts the client; its output goes to a log beside the journal.
    pid_t spawnClient(const std::string &until = "")
    {
        std::vector<std::string> args{JOURNAL_CLIENT, std::to_string(server_.port()), journal()};
        if (!until.empty())
            args.push_back(until);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_.file("client.log");
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, JOURNAL_CLIENT, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }

    std::string journal() const { return dir_.file("journal"); }

    std::vector<Delivered> readJournal() const
    {
        std::vector<Delivered> out;
        std::ifstream in(journal());
        Delivered d;
        while (in >> d.table >> d.rev >> d.replId)
            out.push_back(d);
        return out;
    }

    std::string clientLog() const
    {
        std::ifstream in(dir_.file("client.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(ClientKillTest, KilledClientContinuesAfterItsLastProcessedRecord)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    ASSERT_EQ(writer.create(tradesScheme("TRADES")), W6ERR_OK);
    RecordPublisher publisher(server_.url(), tradesScheme("TRADES"), 2ms);
    publisher.start();

    for (int run = 0; run < 3; ++run) {
        const size_t before = readJournal().size();
        pid_t client = spawnClient();
        ASSERT_GT(client, 0);
        const bool progressed = morva::test::waitUntil([&] { return readJournal().size() >= before + 60; }, 30s);
        ::kill(client, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(client, &status, 0), client);
        ASSERT_TRUE(progressed) << clientLog();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the client ended by itself";
    }

    publisher.stop();
    pid_t client = spawnClient(std::to_string(publisher.lastSequence()));
    ASSERT_GT(client, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(client, &status, 0), client);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << clientLog();
    EXPECT_TRUE(deliveredExactlyOnce(publisher.ledger(), readJournal(), {"orders", "deals"})) << clientLog();
}

} // namespace
} // namespace reliability_test
