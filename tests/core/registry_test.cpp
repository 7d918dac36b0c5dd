// The registry: one name space for objects and loggers, per-kind lookups,
// logger reference counts, generated names and its own messages.
#include <gtest/gtest.h>

#include <memory>

#include "core/registry.h"
#include "recording_logger.h"

namespace {

// Makes recording loggers and remembers how many.
class CountingFactory : public morva::ILoggerFactory {
public:
    mv_logger_t *makeDefaultLogger(const std::string &category) override
    {
        // Counted per construction, so a test can tell a new logger from a second hand-out of the
        // same one.
        ++made;
        return new RecordingLogger(category);
    }
    int made = 0;
};

class RegistryTest : public testing::Test {
protected:
    // Stand-ins for objects: the registry only keeps their addresses.
    mv_conn_t *conn(int i) { return reinterpret_cast<mv_conn_t *>(&cells_[i]); }
    // The same index gives the same address for each kind, so pub(0), conn(0) and lsn(0) differ
    // only in type.
    mv_listener_t *lsn(int i) { return reinterpret_cast<mv_listener_t *>(&cells_[i]); }
    mv_publisher_t *pub(int i) { return reinterpret_cast<mv_publisher_t *>(&cells_[i]); }

    CountingFactory factory_;
    // Declared after factory_ because it is built from it: members are destroyed in reverse order,
    // so the factory outlives the registry.
    morva::Registry registry_{factory_};
    long cells_[8] = {};
};

TEST_F(RegistryTest, NamesAreSharedByAllKindsAndLookupsArePerKind)
{
    ASSERT_EQ(registry_.registerConnection("x", conn(0)), MV_ERR_OK);
    EXPECT_EQ(registry_.registerListener("x", lsn(1)), MV_ERR_DUPLICATEID);
    EXPECT_EQ(registry_.registerPublisher("x", pub(2)), MV_ERR_DUPLICATEID);
    RecordingLogger logger;
    EXPECT_EQ(registry_.registerLogger("x", &logger), MV_ERR_DUPLICATEID);
    // The name belongs to a connection, so the lookup gives null instead of making a logger under
    // it.
    EXPECT_EQ(registry_.getLogger("x"), nullptr);

    ASSERT_EQ(registry_.registerListener("y", lsn(1)), MV_ERR_OK);
    EXPECT_EQ(registry_.getConn("x"), conn(0));
    EXPECT_EQ(registry_.getListener("x"), nullptr);
    EXPECT_EQ(registry_.getConn("y"), nullptr);
    EXPECT_EQ(registry_.getListener("y"), lsn(1));
    EXPECT_EQ(registry_.getPublisher("y"), nullptr);
    // Names are compared with case: "X" does not find "x".
    EXPECT_EQ(registry_.getConn("X"), nullptr);
    // A refused registration must leave no trace: pub(2) was turned down above, while lsn(1) was
    // turned down as "x" but accepted as "y".
    EXPECT_FALSE(registry_.isRegistered(pub(2)));
    EXPECT_TRUE(registry_.isRegistered(lsn(1)));
}

TEST_F(RegistryTest, UnregisteringFreesTheNameAndOnlyTheRightKindMatches)
{
    ASSERT_EQ(registry_.registerPublisher("p", pub(0)), MV_ERR_OK);
    // The address is registered, but as a publisher. Both calls of the wrong kind must fail and
    // leave the entry in place, which shows that the kind is checked along with the address.
    EXPECT_EQ(registry_.unregisterConnection(conn(0)), MV_ERR_INVALIDARGUMENT);
    EXPECT_EQ(registry_.unregisterListener(lsn(0)), MV_ERR_INVALIDARGUMENT);
    EXPECT_TRUE(registry_.isRegistered(pub(0)));
    EXPECT_EQ(registry_.unregisterPublisher(pub(0)), MV_ERR_OK);
    EXPECT_FALSE(registry_.isRegistered(pub(0)));
    EXPECT_EQ(registry_.getPublisher("p"), nullptr);
    EXPECT_EQ(registry_.unregisterPublisher(pub(0)), MV_ERR_INVALIDARGUMENT);
    // The name is free for another kind too, not just for a new publisher.
    EXPECT_EQ(registry_.registerConnection("p", conn(1)), MV_ERR_OK);
}

TEST_F(RegistryTest, LoggerIsMadeOnceAndCountedUntilTheLastRelease)
{
    // The first call makes the logger with a count of 1 and the second raises it to 2, so two
    // releases are needed: the first answers MV_ERR_MORE, the second MV_ERR_OK.
    mv_logger_t *first = registry_.getLogger("morva.connection");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(registry_.getLogger("morva.connection"), first);
    EXPECT_EQ(factory_.made, 1);
    EXPECT_TRUE(registry_.isRegistered(first));
    EXPECT_EQ(registry_.registerConnection("morva.connection", conn(0)), MV_ERR_DUPLICATEID);

    EXPECT_EQ(registry_.releaseLogger(first), MV_ERR_MORE);
    EXPECT_TRUE(registry_.isRegistered(first));
    EXPECT_EQ(registry_.releaseLogger(first), MV_ERR_OK);
    EXPECT_FALSE(registry_.isRegistered(first));
    // The entry is gone after the last release, so a further one is an error and not a count below
    // zero.
    EXPECT_EQ(registry_.releaseLogger(first), MV_ERR_INVALIDARGUMENT);
    // The last release only takes the logger out of the registry; the caller deletes it.
    delete first;

    // The new logger may land on the address of the deleted one, so the factory's count is checked
    // and not the pointers.
    mv_logger_t *second = registry_.getLogger("morva.connection");
    EXPECT_EQ(factory_.made, 2);
    EXPECT_EQ(registry_.releaseLogger(second), MV_ERR_OK);
    delete second;
}

TEST_F(RegistryTest, GeneratedNamesCountUp)
{
    EXPECT_EQ(registry_.nextNoname(), "noname1");
    EXPECT_EQ(registry_.nextNoname(), "noname2");
    EXPECT_EQ(registry_.nextNoname(), "noname3");
}

TEST_F(RegistryTest, OwnMessagesGoToTheMessageLogger)
{
    RecordingLogger messages;
    registry_.setMessageLogger(&messages);
    char address[32];
    // Builds the address the way the registry's messages print it, in lower-case hex after "0x".
    std::snprintf(address, sizeof address, "0x%lx", reinterpret_cast<unsigned long>(conn(0)));

    // The return codes are left unchecked here, because each outcome shows in the message it
    // produces.
    registry_.registerConnection("c", conn(0));
    registry_.registerListener("c", lsn(1));
    registry_.getPublisher("none");
    registry_.unregisterConnection(conn(0));
    registry_.unregisterConnection(conn(0));
    RecordingLogger logger;
    registry_.registerLogger("cat", &logger);
    // The refused repeat does not raise the count, which stays at 1. getLogger then makes it 2
    // without a message, and the release brings it down to 1, hence "0x1" in the last expected
    // line.
    registry_.registerLogger("cat", &logger);
    registry_.getLogger("cat");
    registry_.releaseLogger(&logger);

    std::vector<std::string> expected = {
        "INFO New connection was registered: c.",
        "ERROR Register of the listener failed with error: name c already in use.",
        "ERROR getPublisher failed: publisher not found none.",
        std::string("INFO Connection was unregistered: ") + address + ".",
        std::string("ERROR Unregistering failed: connection not found ") + address + ".",
        "INFO New logger was registered: cat.",
        "ERROR Register of the logger failed with error: category cat already in use.",
    };
    char loggerAddress[32];
    std::snprintf(loggerAddress, sizeof loggerAddress, "0x%lx", reinterpret_cast<unsigned long>(&logger));
    expected.push_back(std::string("INFO Logger was unregistered: ") + loggerAddress + ".");
    expected.push_back("INFO Logger ref count after release: 0x1.");
    // Whole lists are compared, so a missing, extra or misplaced message fails the test.
    EXPECT_EQ(messages.lines, expected);
}

} // namespace
