/*
 * Exercises the connection and listener wrappers over the client library: how they share one
 * library environment, which calls they pass on or refuse, and how repeated steps open, close and
 * reopen a connection. The tests build wrappers on a URL, call them, and compare return codes and
 * states with the library's own call counts. Those counts are shared by the whole process, so the
 * fixture resets them around each test. A router runs only for tests that ask the fixture for a
 * reachable URL; the others make do with a refused address or no connection.
 */
#include "guitest.h"

#include "support/nats_server.h"

#include "gateobjects/morvaconnection.h"
#include "gateobjects/morvaenv.h"
#include "gateobjects/morvalistener.h"
#include "glintormain/guipublisher.h"

#include <testing.h>

#include <gmock/gmock.h>

using namespace glintor;

namespace {

// Nothing listens on port 1: the library's open fails.
const std::string kRefused = "w6tcp://127.0.0.1:1;app_name=glintor_test";

// Wrappers are locals of the test bodies, so they are gone before TearDown resets the counts and
// before the server member is destroyed.
class GateObjectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tMorvaEnv::SetSettings("log=std");
        w6test_reset();
    }
    void TearDown() override { w6test_reset(); }

    // The URL of a router of this test.
    std::string reachable()
    {
        // A function that returns a value cannot use the fatal ASSERT form, so a failed start is
        // reported with the router's log and the test runs on.
        EXPECT_TRUE(server.start()) << server.logText();
        return "w6tcp://127.0.0.1:" + std::to_string(server.port()) + ";app_name=glintor_test";
    }

    morva::test::NatsServer server;
};

} // namespace

TEST_F(GateObjectsTest, EnvironmentOpensWithTheFirstWrapperAndClosesAfterTheLast)
{
    // A refused address is enough here, because the environment counts wrapper objects and not
    // opened connections.
    auto connection = std::make_unique<tMorvaConnection>(kRefused);
    EXPECT_EQ(tMorvaEnv::RefCount(), 1u);
    auto first = std::make_unique<tMorvaListener>(connection.get(), "w6repl://A");
    auto second = std::make_unique<tMorvaListener>(connection.get(), "w6repl://B");
    EXPECT_EQ(tMorvaEnv::RefCount(), 3u);
    EXPECT_EQ(w6test_calls("W6MQStartup"), 1u) << "opened once";
    // The connection goes before its listeners on purpose: the count falls from 3 to 1 and the
    // last listener alone still holds the environment.
    connection.reset();
    first.reset();
    EXPECT_EQ(tMorvaEnv::RefCount(), 1u);
    second.reset();
    EXPECT_EQ(tMorvaEnv::RefCount(), 0u);
    EXPECT_EQ(w6test_calls("W6MQCleanup"), 1u) << "closed once, after the last handle";
}

TEST_F(GateObjectsTest, Protocol)
{
    struct Case {
        const char *url, *protocol;
    } cases[] = {{"w6mq://svc;format=x", "w6mq"}, {"no scheme here", ""}, {"://x", ""}, {"a://b://c", "a"}};
    for (const Case &c : cases)
        EXPECT_EQ(tMorvaListener(nullptr, c.url).GetProtocol(), c.protocol) << c.url;
}

TEST_F(GateObjectsTest, OpenAndCloseRefuseWithoutCallingTheLibrary)
{
    tMorvaConnection connection(reachable());
    ASSERT_TRUE(connection.HasHandle());
    EXPECT_EQ(connection.Close(), MV_ERR_INTERNAL) << "never opened";
    EXPECT_EQ(w6test_calls("W6MQDisconnect"), 0u);
    EXPECT_EQ(connection.Open("timeout=2000"), MV_ERR_OK);
    EXPECT_TRUE(connection.Opened());
    EXPECT_EQ(connection.Open("timeout=3000"), MV_ERR_INTERNAL);
    EXPECT_EQ(connection.OpenParams(), "timeout=3000") << "kept even when refused";
    EXPECT_EQ(w6test_calls("W6MQConnectEx2"), 1u);
    EXPECT_EQ(connection.Close(), MV_ERR_OK);
    EXPECT_FALSE(connection.Opened());
}

TEST_F(GateObjectsTest, StepOpensAFreshConnectionClosesItAfterAnErrorAndOpensAgain)
{
    tMorvaConnection connection(reachable());
    EXPECT_EQ(connection.GetState(), MV_STATE_CLOSED) << "never opened";
    TStepAction action = saNone;
    EXPECT_EQ(connection.Step(0, action), MV_ERR_OK);
    EXPECT_EQ(action, saOpen);
    // The open may return before the link is active, so the state is polled before the pump
    // failure is planted.
    ASSERT_TRUE(morva::test::waitUntil([&] { return connection.GetState() == MV_STATE_ACTIVE; }));

    // The pump fails: the connection is in error, closed at the next step
    // and opened at the one after.
    w6test_fail("W6MQGetMsg", 0x6008, 1);
    // The planted code comes back as MV_ERR_INTERNAL, and the failing step itself neither closes
    // nor opens.
    EXPECT_EQ(connection.Step(0, action), MV_ERR_INTERNAL);
    EXPECT_EQ(action, saNone);
    std::vector<TStepAction> actions;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(connection.Step(0, action), MV_ERR_OK);
        actions.push_back(action);
    }
    EXPECT_THAT(actions, ::testing::ElementsAre(saClose, saOpen));
    EXPECT_TRUE(connection.Opened());
}

TEST_F(GateObjectsTest, StepOfARefusedConnectionReportsTheFailedOpen)
{
    tMorvaConnection connection(kRefused);
    TStepAction action = saNone;
    // The action names what the step tried, not what succeeded: it is saOpen although the open
    // failed.
    EXPECT_EQ(connection.Step(0, action), 0x6002u) << "the platform's code of an unreachable router";
    EXPECT_EQ(action, saOpen);
    EXPECT_FALSE(connection.Opened());
    EXPECT_EQ(connection.GetState(), MV_STATE_CLOSED);
}

TEST_F(GateObjectsTest, WrappersWithoutAHandleRefuseEveryStep)
{
    // Three ways to end up without a handle: no connection, a URL scheme that is not supported,
    // and a listener on a connection that has no handle itself.
    tMorvaListener orphan(nullptr, "w6repl://A");
    tMorvaConnection unsupported("nosuch://x");
    tMorvaListener onUnsupported(&unsupported, "w6repl://A");
    for (tMorvaConnection *wrapper : std::initializer_list<tMorvaConnection *>{&orphan, &unsupported, &onUnsupported}) {
        EXPECT_FALSE(wrapper->HasHandle());
        EXPECT_EQ(wrapper->GetState(), -1);
        // Starts at a value other than saNone, so the check below proves that Step wrote it.
        TStepAction action = saWait;
        EXPECT_EQ(wrapper->Step(0, action), MV_ERR_INTERNAL);
        EXPECT_EQ(action, saNone);
    }
}

TEST_F(GateObjectsTest, GateCallbackIgnoresNullUserDataAndUnknownTypes)
{
    mv_msg_t message{0x7777, 0, nullptr};
    EXPECT_EQ(GateCallback(nullptr, nullptr, &message, nullptr), 0u);
    tMorvaListener listener(nullptr, "w6repl://A");
    EXPECT_EQ(GateCallback(nullptr, nullptr, &message, &listener), 0u);
    EXPECT_NO_THROW(RethrowCallbackError());
}

TEST_F(GateObjectsTest, ServiceNamesAndReplyUrls)
{
    const std::string guid = NewGuidText();
    EXPECT_THAT(guid, ::testing::MatchesRegex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}"));
    EXPECT_NE(NewGuidText(), guid);
    // Only format and category are carried over, while timeout and a are dropped; with neither
    // present the reply URL still ends in a semicolon, as the next check shows.
    EXPECT_EQ(TGuiPublisher::ReplyUrl("w6mq", "{N}", "w6mq://svc;format=x;timeout=5;category=y;a=1"),
              "w6mqreply://;ref={N};format=x;category=y");
    EXPECT_EQ(TGuiPublisher::ReplyUrl("w6mq", "{N}", "w6mq://svc"), "w6mqreply://;ref={N};");
}
