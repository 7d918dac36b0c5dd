// The object factory: class by scheme, init, naming, registration, and that
// a failure leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/environment.h"
#include "env_fixture.h"
#include "test_objects.h"

namespace {

using morva::Environment;
using testobj::factory;
using testobj::script;

// Runs the object factory against an open environment with scripted test objects. The script sets
// what init and done return and records what the objects were given and how often they were
// called, so the tests can compare it with the registry.
class Factory : public EnvTest {
protected:
    void SetUp() override
    {
        // The base set-up must come first: it sets the log directory that the open below relies
        // on.
        EnvTest::SetUp();
        open();
        script().reset();
    }

    Environment &env() { return *Environment::current(); }

    mv_conn_t *newConn(const char *url)
    {
        // An address that is neither null nor a real object, so a factory that leaves the output
        // untouched is noticed. The check is an EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        mv_conn_t *conn = reinterpret_cast<mv_conn_t *>(0x1);
        EXPECT_EQ(factory().newConnection(env(), url, &conn), MV_ERR_OK) << url;
        return conn;
    }

    // conn may be null; a conn_ref in the URL can then supply the connection.
    mv_listener_t *newLsn(mv_conn_t *conn, const char *url)
    {
        mv_listener_t *listener = nullptr;
        EXPECT_EQ(factory().newListener(env(), conn, url, nullptr, nullptr, &listener), MV_ERR_OK) << url;
        return listener;
    }
};

// The object's init receives the whole URL, parameters included, while the registry uses just the
// value of "name". Destroying the connection deletes it once.
TEST_F(Factory, ConnectionGetsKindInitAndItsName)
{
    mv_conn_t *conn = newConn("tcon://h:1;name=c1");
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->kind, 1u);
    EXPECT_EQ(script().lastUrl, "tcon://h:1;name=c1");
    EXPECT_EQ(env().registry().getConn("c1"), conn);
    EXPECT_EQ(mv_conn_destroy(conn), MV_ERR_OK);
    EXPECT_EQ(script().deletes, 1);
}

// The registry name and the object's own name are separate. A missing name and an empty "name="
// both draw the next generated name, noname1 then noname2, but mv_lsn_getname still reports "".
TEST_F(Factory, ObjectsWithoutNameGetGeneratedRegistryNamesButKeepAnEmptyOwnName)
{
    mv_listener_t *first = newLsn(nullptr, "tlsn://a");
    mv_listener_t *second = newLsn(nullptr, "tlsn://b;name=");
    EXPECT_EQ(env().registry().getListener("noname1"), first);
    EXPECT_EQ(env().registry().getListener("noname2"), second);
    const char *name = "x";
    ASSERT_EQ(mv_lsn_getname(first, &name), MV_ERR_OK);
    EXPECT_STREQ(name, "");
    mv_lsn_destroy(first);
    mv_lsn_destroy(second);
}

// inits doubles as the expected number of deletes, since each object made must go again. dones is
// 1 only where init succeeded and the registration was then refused.
struct FailureCase {
    const char *name;
    const char *url;
    uint32_t initResult;
    uint32_t expected;
    int inits;
    int dones;
};

// GoogleTest finds this by its name and argument type and prints the URL for a failing case
// instead of the struct's raw bytes.
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.url;
}

class FactoryFailure : public Factory, public testing::WithParamInterface<FailureCase> {};

// Every failure writes null, registers nothing and deletes what it made.
TEST_P(FactoryFailure, LeavesNothingBehind)
{
    const FailureCase &c = GetParam();
    // Holds the name that the NameTaken case asks for. It has to be made before initResult is
    // changed, or its own init would fail too.
    mv_conn_t *taken = newConn("tcon://h:1;name=taken");
    script().initResult = c.initResult;
    // Clears what creating "taken" counted, so the numbers below belong to the failing call alone.
    script().inits = 0;
    script().dones = 0;
    script().deletes = 0;

    mv_conn_t *conn = reinterpret_cast<mv_conn_t *>(0x1);
    EXPECT_EQ(factory().newConnection(env(), c.url, &conn), c.expected);
    EXPECT_EQ(conn, nullptr);
    EXPECT_EQ(script().inits, c.inits);
    EXPECT_EQ(script().dones, c.dones);
    EXPECT_EQ(script().deletes, c.inits);
    EXPECT_EQ(env().registry().getConn("fresh"), nullptr);
    EXPECT_EQ(env().registry().getConn("noname1"), nullptr);

    EXPECT_EQ(mv_conn_destroy(taken), MV_ERR_OK);
}

// The first three cases fail before an object exists, so nothing is counted. InitFails returns the
// object's own code 0x6003 unchanged and skips done. In the last two init succeeds, the registry
// refuses the name and done runs once; "morva.env" shows that loggers and objects share one set of
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryFailure,
    testing::Values(FailureCase{"NoSchemeSeparator", "tcon:/h:1", MV_ERR_OK, MV_ERR_INVALIDARGUMENT, 0, 0},
                    FailureCase{"UnknownScheme", "w6tcp://h:1", MV_ERR_OK, MV_ERR_UNSUPPORTED, 0, 0},
                    FailureCase{"SchemeIsCaseSensitive", "TCON://h:1", MV_ERR_OK, MV_ERR_UNSUPPORTED, 0, 0},
                    FailureCase{"InitFails", "tcon://h:1;name=fresh", 0x6003, 0x6003, 1, 0},
                    FailureCase{"NameTaken", "tcon://h:1;name=taken", MV_ERR_OK, MV_ERR_DUPLICATEID, 1, 1},
                    FailureCase{"NameOfALogger", "tcon://h:1;name=morva.env", MV_ERR_OK, MV_ERR_DUPLICATEID, 1,
                                1}),
    [](const testing::TestParamInfo<FailureCase> &info) { return info.param.name; });

// The generated name is drawn only after init has succeeded. Were it drawn earlier, the second
// connection would be noname2.
TEST_F(Factory, FailedInitDoesNotUseAGeneratedName)
{
    script().initResult = MV_ERR_INVALIDARGUMENT;
    mv_conn_t *conn = nullptr;
    EXPECT_EQ(factory().newConnection(env(), "tcon://h:1", &conn), MV_ERR_INVALIDARGUMENT);
    script().initResult = MV_ERR_OK;
    mv_conn_t *named = newConn("tcon://h:1");
    EXPECT_EQ(env().registry().getConn("noname1"), named);
    mv_conn_destroy(named);
}

// A connection passed by the caller wins over conn_ref. An unknown reference is no error: the
// object is created with a null connection, which replaces the c2 recorded just before. Publishers
// follow the same rule.
TEST_F(Factory, ConnRefBindsARegisteredConnectionWhenNoneIsGiven)
{
    mv_conn_t *c1 = newConn("tcon://h:1;name=c1");
    mv_conn_t *c2 = newConn("tcon://h:1;name=c2");

    mv_listener_t *bound = newLsn(nullptr, "tlsn://s;conn_ref=c1");
    EXPECT_EQ(script().lastConnection, c1);
    mv_listener_t *given = newLsn(c2, "tlsn://s;conn_ref=c1");
    EXPECT_EQ(script().lastConnection, c2);
    mv_listener_t *unknown = newLsn(nullptr, "tlsn://s;conn_ref=nobody");
    EXPECT_EQ(script().lastConnection, nullptr);

    mv_publisher_t *publisher = nullptr;
    ASSERT_EQ(factory().newPublisher(env(), nullptr, "tpub://svc;conn_ref=c2", &publisher), MV_ERR_OK);
    EXPECT_EQ(script().lastConnection, c2);

    for (mv_listener_t *listener : {bound, given, unknown})
        EXPECT_EQ(mv_lsn_destroy(listener), MV_ERR_OK);
    EXPECT_EQ(mv_pub_destroy(publisher), MV_ERR_OK);
    EXPECT_EQ(mv_conn_destroy(c1), MV_ERR_OK);
    EXPECT_EQ(mv_conn_destroy(c2), MV_ERR_OK);
}

// When done fails, destroy returns its code and leaves the object registered and undeleted, so the
// caller can try again with the same handle.
TEST_F(Factory, DestroyWithFailingDoneKeepsTheObjectFindable)
{
    mv_conn_t *conn = newConn("tcon://h:1;name=c1");
    script().doneResult = 0x6008;
    EXPECT_EQ(mv_conn_destroy(conn), 0x6008u);
    mv_conn_t *found = nullptr;
    EXPECT_EQ(mv_conn_get("c1", &found), MV_ERR_OK);
    EXPECT_EQ(found, conn);
    EXPECT_EQ(script().deletes, 0);

    script().doneResult = MV_ERR_OK;
    EXPECT_EQ(mv_conn_destroy(conn), MV_ERR_OK);
    // found still holds the old address here, so the null checked next shows that a failed lookup
    // clears its output.
    EXPECT_EQ(mv_conn_get("c1", &found), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(found, nullptr);
    // The name is free again.
    mv_conn_t *again = newConn("tcon://h:1;name=c1");
    mv_conn_destroy(again);
}

// The name exists, but for a listener. Asking for it as another kind fails just like an unknown
// name and writes null.
TEST_F(Factory, LookupsArePerKind)
{
    mv_listener_t *listener = newLsn(nullptr, "tlsn://s;name=x");
    mv_conn_t *conn = reinterpret_cast<mv_conn_t *>(0x1);
    EXPECT_EQ(mv_conn_get("x", &conn), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(conn, nullptr);
    mv_publisher_t *publisher = nullptr;
    EXPECT_EQ(mv_pub_get("x", &publisher), MV_ERR_INVALIDARGUMENT);
    mv_listener_t *found = nullptr;
    EXPECT_EQ(mv_lsn_get("x", &found), MV_ERR_OK);
    EXPECT_EQ(found, listener);
    mv_lsn_destroy(listener);
}

TEST_F(Factory, PublisherDestroyAndMsgfreeTouchOnlyRegisteredPublishers)
{
    mv_publisher_t *publisher = nullptr;
    ASSERT_EQ(factory().newPublisher(env(), nullptr, "tpub://svc", &publisher), MV_ERR_OK);
    // Lives on the stack and was never registered, so destroy must refuse it before calling done
    // or deleting it. The two functions refuse with different codes.
    testobj::Publisher stranger;
    mv_msg_data_t msg{};
    EXPECT_EQ(mv_pub_destroy(&stranger), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(mv_pub_msgfree(&stranger, &msg), MV_ERR_INCORRECTSTATE);
    EXPECT_EQ(script().dones, 0);
    EXPECT_EQ(mv_pub_msgfree(publisher, &msg), MV_ERR_OK);
    EXPECT_EQ(mv_pub_destroy(publisher), MV_ERR_OK);
}

TEST_F(Factory, ObjectsLogThroughTheirCategoryAndReleaseItWhenDeleted)
{
    mv_conn_t *first = newConn("tcon://h:1;name=a");
    mv_conn_t *second = newConn("tcon://h:1;name=b");
    // Casts across from the C handle type to the object's MorvaObj part, which holds the logger.
    auto *named = dynamic_cast<morva::MorvaObj *>(first);
    ASSERT_NE(named, nullptr);
    mv_logger_t *logger = named->logger();
    ASSERT_NE(logger, nullptr);
    // Both connections use one category and so share one logger, each holding a reference. It
    // leaves the registry with the second connection, not the first.
    EXPECT_EQ(dynamic_cast<morva::MorvaObj *>(second)->logger(), logger);
    EXPECT_TRUE(env().registry().isRegistered(logger));

    mv_conn_destroy(first);
    EXPECT_TRUE(env().registry().isRegistered(logger));
    mv_conn_destroy(second);
    EXPECT_FALSE(env().registry().isRegistered(logger));
}

// Factories, destroys, lookups and logger references from several threads
// at once: every object ends registered under its own name and leaves again.
TEST_F(Factory, RegistryOperationsFromSeveralThreads)
{
    // Gives 800 connections and 800 listeners. The connection names are unique per thread and
    // round, such as c2_17, so no creation should fail as a duplicate.
    const int threads = 4;
    const int rounds = 200;
    // The workers only count failures, and the checks run on the main thread after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop changes it while the thread runs. The other variables are
        // captured by reference and outlive the threads, which are joined below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                std::string name = "c" + std::to_string(t) + "_" + std::to_string(i);
                mv_conn_t *conn = nullptr;
                if (factory().newConnection(env(), ("tcon://h:1;name=" + name).c_str(), &conn) != MV_ERR_OK)
                    ++failures;
                mv_listener_t *listener = nullptr;
                // Unnamed, so each round draws one generated name from the counter that the
                // threads share.
                if (factory().newListener(env(), nullptr, "tlsn://s", nullptr, nullptr, &listener) != MV_ERR_OK)
                    ++failures;
                mv_conn_t *found = nullptr;
                if (mv_conn_get(name.c_str(), &found) != MV_ERR_OK || found != conn)
                    ++failures;
                mv_logger_t *logger = nullptr;
                // All threads take and drop references to this one category, so it is found, made
                // and removed while others use it.
                if (mv_logger_get("shared.category", &logger) != MV_ERR_OK)
                    ++failures;
                mv_logger_destroy(logger);
                if (mv_lsn_destroy(listener) != MV_ERR_OK || mv_conn_destroy(conn) != MV_ERR_OK)
                    ++failures;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
    // Two objects per round: 2 * 4 * 200 = 1600 deletes.
    EXPECT_EQ(script().deletes, 2 * threads * rounds);
    // 800 listeners used noname1 to noname800, so the next must be noname801. Another number would
    // mean that one was skipped or handed out twice.
    EXPECT_EQ(env().registry().nextNoname(), "noname" + std::to_string(threads * rounds + 1));
}

} // namespace
