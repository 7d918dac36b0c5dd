// A client process killed (SIGKILL) in the middle of a stream and started
// again: it continues each table after the last record it processed, so
// that over all its runs it has processed every record the publisher got
// acknowledged exactly once.  The client is journal_client; the publisher
// writes all the while.
#include <fstream>

#include "record_publisher.h"
#include "replication/repl_fixture.h"
#include "support/child_process.h"

namespace reliability_test {
namespace {

using namespace std::chrono_literals;

class ClientKillTest : public repl_test::ReplTest {
protected:
    // Starts the client; given `until`, it closes by itself once a record of
    // that revision or later arrived.
    bool startClient(const std::string &until = "")
    {
        std::vector<std::string> args{std::to_string(server_.port()), journal()};
        if (!until.empty())
            args.push_back(until);
        return client_.start(JOURNAL_CLIENT, args);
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

    morva::test::ChildProcess client_;
};

TEST_F(ClientKillTest, KilledClientContinuesAfterItsLastProcessedRecord)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    ASSERT_EQ(writer.create(tradesScheme("TRADES")), W6ERR_OK);
    RecordPublisher publisher(server_.url(), tradesScheme("TRADES"), 2ms);
    publisher.start();

    for (int run = 0; run < 3; ++run) {
        const size_t before = readJournal().size();
        ASSERT_TRUE(startClient());
        const bool progressed = morva::test::waitUntil([&] { return readJournal().size() >= before + 60; }, 30s);
        const bool killed = client_.kill();
        ASSERT_TRUE(progressed) << client_.logText();
        ASSERT_TRUE(killed) << "the client ended by itself";
    }

    publisher.stop();
    ASSERT_TRUE(startClient(std::to_string(publisher.lastSequence())));
    ASSERT_TRUE(client_.wait()) << client_.logText();
    EXPECT_TRUE(deliveredExactlyOnce(publisher.ledger(), readJournal(), {"orders", "deals"})) << client_.logText();
}

} // namespace
} // namespace reliability_test
