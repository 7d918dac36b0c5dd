// A router that denies a reader a subject it needs: the reader hears it as
// "permission denied", at once or as the datastream's event 4, and never
// waits in silence or reads it as a stream without a leader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "router_fixture.h"

namespace router_test {
namespace {

using namespace std::chrono_literals;

// Users of one account: `writer` may do anything (and is who connects
// without credentials); each other user is denied one thing a reader needs.
constexpr const char *kConfig = R"(
accounts {
  APP {
    jetstream: enabled
    users: [
      {user: writer, password: w}
      {user: noflow, password: r, permissions: {publish: {deny: ["$JS.FC.>"]}}}
      {user: noconsumer, password: r, permissions: {publish: {deny: ["$JS.API.CONSUMER.>"]}}}
      {user: nodelivery, password: r, permissions: {subscribe: {deny: ["_INBOX.*"]}}}
      {user: noreplies, password: r, permissions: {subscribe: {deny: ["_INBOX.>"]}}}
    ]
  }
}
no_auth_user: writer
)";

class PermissionTest : public RouterTest {
protected:
    void SetUp() override
    {
        config_ = std::filesystem::temp_directory_path() / ("w6-permissions-" + std::to_string(getpid()) + ".conf");
        std::ofstream(config_) << kConfig;
        server_.setExtraArguments({"-c", config_.string()});
        RouterTest::SetUp();
    }
    void TearDown() override
    {
        RouterTest::TearDown();
        std::filesystem::remove(config_);
    }

    void connectAs(const char *user)
    {
        std::string text = "appName=reader;host=127.0.0.1;port=" + std::to_string(server_.port()) +
                           ";timeout=1000;user=" + user + ";PASSWORD=r";
        ASSERT_EQ(W6MQConnectEx2(conn_, text.c_str(), 0), W6ERR_OK);
    }

    // A stream of `count` orders written by the writer.  The server asks
    // for flow control only once a consumer has a good deal pending, so the
    // stream is made long enough to get there.
    void writeStream(int count)
    {
        w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
        ASSERT_EQ(writer.create(demoScheme("DEMO")), W6ERR_OK);
        for (int i = 1; i <= count; ++i)
            writeRecord(writer, 0, i, std::to_string(i));
    }

    std::filesystem::path config_;
};

// Each user lacks one thing; `opens` tells whether the open itself gets
// through (the denial then comes as event 4).
TEST_F(PermissionTest, ADeniedReaderHearsPermissionDenied)
{
    struct Case {
        const char *user;
        bool opens;
    } cases[] = {
        {"noflow", true},      // flow control answers denied: the server would stop sending
        {"nodelivery", true},  // the consumer's delivery subject denied
        {"noconsumer", true},  // no consumer may be made: it read as a stream without a leader
        {"noreplies", false},  // no request gets its answer
    };
    ASSERT_NO_FATAL_FAILURE(writeStream(30000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        ASSERT_NO_FATAL_FAILURE(connectAs(c.user));
        W6HDATASTREAM ds = nullptr;
        ASSERT_EQ(W6ReplCreateDatastream(&ds), W6ERR_OK);
        Recorder recorder;
        uint32_t code = W6ReplOpenDatastream(ds, conn_, "DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, Recorder::callback,
                                             &recorder, nullptr, nullptr, 0);
        if (c.opens) {
            ASSERT_EQ(code, W6ERR_OK);
            ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_LINK_LOST); }, 10s))
                << "no word of the denial after " << recorder.records() << " records";
            EXPECT_EQ(recorder.seen.back().code, W6ERR_MQ_PERMISSION_DENIED);
        } else {
            EXPECT_EQ(code, W6ERR_MQ_PERMISSION_DENIED) << std::hex << code;
        }
        W6ReplFreeDatastream(ds);
        W6MQDisconnect(conn_);
    }
}

} // namespace
} // namespace router_test
