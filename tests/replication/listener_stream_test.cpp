// The replication listener against a real router: what a stream delivers
// in each mode, the open settings, the stream's control events and the
// filtered scheme.
#include <cstring>

#include "repl_fixture.h"
#include "replication/listener_w6repl.h"
#include "testing.h"

namespace morva {

// Reaches switchMode() directly, so that a test can ask for a mode without the stream prompting
// the switch.
struct ListenerW6ReplTestAccess {
    static uint32_t switchMode(ListenerW6Repl &listener, ListenerW6Repl::Mode mode)
    {
        return listener.switchMode(mode);
    }
};

} // namespace morva

namespace repl_test {
namespace {

using namespace std::chrono_literals;
using Mark = w6::feed::DatastreamWriter::Mark;

// Walks the scheme's linked list of messages. A null scheme or an unknown name gives nullptr, so
// callers check the result before using it.
const mv_message_desc_t *messageNamed(const mv_scheme_desc_t *scheme, const std::string &name)
{
    for (const mv_message_desc_t *m = scheme != nullptr ? scheme->messages : nullptr; m != nullptr; m = m->next)
        if (name == m->name)
            return m;
    return nullptr;
}

const mv_field_desc_t *fieldNamed(const mv_message_desc_t *message, const std::string &name)
{
    for (const mv_field_desc_t *f = message->fields; f != nullptr; f = f->next)
        if (name == f->name)
            return f;
    return nullptr;
}

class StreamTest : public TradesTest {
protected:
    // Opens a listener on TRADES. The keys are appended to the URL as they stand, so they start
    // with their own ';'. A failed open is reported but the listener is still returned, and it can
    // be null when it could not be made.
    mv_listener_t *openTrades(Inbox &inbox, const char *settings, const std::string &keys = "")
    {
        mv_listener_t *listener = listen("w6repl://TRADES" + keys, inbox);
        if (listener != nullptr) {
            EXPECT_EQ(mv_lsn_open(listener, settings), MV_ERR_OK) << (settings ? settings : "null");
        }
        return listener;
    }
};

// One record per table is written before the open and one per table after it, so the test sees
// both the snapshot and a live transaction. The order of the messages is checked as well as their
// content.
TEST_F(StreamTest, SnapshotThenOnlineThenLiveTransactionsLaidOutByTheScheme)
{
    uint64_t order = write(*writer_, 0, 1);
    uint64_t deal = write(*writer_, 1, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_EQ(inbox.types(),
              (std::vector<uint32_t>{MV_MSG_OPEN, MV_MSG_REPLDATA, MV_MSG_REPLDATA, MV_MSG_REPL_ONLINE}));
    EXPECT_EQ(inbox.revisions("orders"), std::vector<int64_t>{static_cast<int64_t>(order)});
    EXPECT_EQ(inbox.revisions("deals"), std::vector<int64_t>{static_cast<int64_t>(deal)});

    uint64_t liveOrder = write(*writer_, 0, 2, Mark::Begin);
    uint64_t liveDeal = write(*writer_, 1, 2, Mark::Commit);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_TN_COMMIT); }));
    std::vector<uint32_t> types = inbox.types();
    // Four messages had arrived before the live pair, so stepping back four from the end stays
    // inside the vector.
    std::vector<uint32_t> tail(types.end() - 4, types.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{MV_MSG_TN_BEGIN, MV_MSG_REPLDATA, MV_MSG_REPLDATA, MV_MSG_TN_COMMIT}));
    EXPECT_EQ(inbox.revisions("orders").back(), static_cast<int64_t>(liveOrder));
    EXPECT_EQ(inbox.revisions("deals").back(), static_cast<int64_t>(liveDeal));

    // Every record is laid out as the descriptor says: its size, its index
    // and the revision in its replRev field.
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->num_messages, 2u);
    for (const Received &r : inbox.got) {
        if (r.type != MV_MSG_REPLDATA)
            continue;
        const mv_message_desc_t *message = messageNamed(scheme, r.name);
        ASSERT_NE(message, nullptr) << r.name;
        EXPECT_EQ(r.index, r.name == "orders" ? 0u : 1u);
        // The record is the platform's structure (padded to its alignment);
        // the descriptor's size ends with the last field.
        EXPECT_GE(r.data.size(), message->size);
        // The padding is less than 8 bytes: a descriptor size of 44 allows 44 to 51.
        EXPECT_LT(r.data.size(), message->size + 8);
        EXPECT_EQ(r.nulls.size(), message->num_fields);
        const mv_field_desc_t *revision = fieldNamed(message, "replRev");
        int64_t stored = 0;
        std::memcpy(&stored, r.data.data() + revision->offset, sizeof stored);
        EXPECT_EQ(stored, r.rev);
    }
    uint32_t state = 0;
    ASSERT_EQ(mv_lsn_getstate(listener, &state), MV_ERR_OK);
    EXPECT_EQ(state, MV_STATE_ACTIVE);
}

// One mode and what should follow from it. Two modes may share flags and deliveries and still
// differ in the line they log, so the line is checked separately.
struct ModeCase {
    const char *settings;
    uint32_t flags;          // handed to the replication client
    bool snapshotRecords;    // the records written before open arrive
    bool liveRecords;        // a record written after the start arrives
    bool closesAtEnd;        // REPL_STATE and CLOSE after the snapshot
    uint32_t started;        // the message that ends the start (a probe stops at its OPEN)
    const char *line;
};

class ModeTest : public StreamTest, public ::testing::WithParamInterface<ModeCase> {};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << (c.settings != nullptr ? c.settings : "(no settings)");
}

// Writes one record per table before the open and one more order after the start, then counts
// these two orders by revision: each must be there once or not at all. That separates snapshot
// delivery from live delivery.
TEST_P(ModeTest, DeliversWhatTheModeAsksFor)
{
    const ModeCase &c = GetParam();
    uint64_t first = write(*writer_, 0, 1);
    write(*writer_, 1, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, c.settings);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(dynamic_cast<morva::ListenerW6Repl *>(listener)->openFlags(), c.flags);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_OPEN); }));
    // The live record must be written after the start is over, or it could arrive as part of the
    // snapshot and pass for live delivery.
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(c.started); }));
    uint64_t live = write(*writer_, 0, 2);
    // A fixed wait, since some modes must deliver nothing more and there is no message to wait
    // for.
    pumpFor(600ms);
    std::vector<int64_t> orders = inbox.revisions("orders");
    EXPECT_EQ(std::count(orders.begin(), orders.end(), static_cast<int64_t>(first)), c.snapshotRecords ? 1 : 0);
    EXPECT_EQ(std::count(orders.begin(), orders.end(), static_cast<int64_t>(live)), c.liveRecords ? 1 : 0);
    // The two messages are taken together: true for mode=snapshot, which closes by itself, and
    // false for a mode that stays open.
    EXPECT_EQ(inbox.saw(MV_MSG_REPL_STATE) && inbox.saw(MV_MSG_CLOSE), c.closesAtEnd);
    EXPECT_TRUE(logged(c.line)) << c.line;
}

// No settings and online+snapshot give the same flags, 0x001, and the same deliveries; they differ
// in the logged line. mode=online skips the records written before it, mode=snapshot has no live
// part and ends with CLOSE, and mode=probe delivers no records, so its start ends at OPEN.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    ::testing::Values(
        ModeCase{nullptr, 0x001, true, true, false, MV_MSG_REPL_ONLINE, "open: stream type + online."},
        ModeCase{"mode=online+snapshot", 0x001, true, true, false, MV_MSG_REPL_ONLINE, "open: stream type + snapshot."},
        ModeCase{"mode=online", 0x002, false, true, false, MV_MSG_REPL_ONLINE, "open: stream type + online."},
        ModeCase{"mode=snapshot", 0x000, true, false, true, MV_MSG_CLOSE, "ReplCallback: snapshot received"},
        ModeCase{"mode=probe", 0x100, false, false, false, MV_MSG_OPEN, "open: stream type probe."}));

struct BadOpenCase {
    const char *settings;
    uint32_t code;
    const char *line;
};

class BadOpenTest : public StreamTest, public ::testing::WithParamInterface<BadOpenCase> {};

void PrintTo(const BadOpenCase &c, std::ostream *out)
{
    *out << c.settings;
}

// A refused open must leave the listener usable: no OPEN arrives, and the same listener then opens
// without settings.
TEST_P(BadOpenTest, IsRefusedWithItsLineAndTheListenerCanOpenAfterwards)
{
    const BadOpenCase &c = GetParam();
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://TRADES", inbox);
    EXPECT_EQ(mv_lsn_open(listener, c.settings), c.code);
    EXPECT_TRUE(logged(c.line)) << c.line;
    pumpFor(200ms);
    EXPECT_FALSE(inbox.saw(MV_MSG_OPEN));
    EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
}

// The mode name is case-sensitive. The three states fail for different reasons: five characters
// are not a multiple of four, '!' is outside the base64 alphabet, and "A===" has more padding than
// base64 allows. The last case has a key without '='.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadOpenTest,
    ::testing::Values(BadOpenCase{"mode=Snapshot", MV_ERR_UNSUPPORTED, "open: mode unsupported Snapshot."},
                      BadOpenCase{"mode=fast", MV_ERR_UNSUPPORTED, "open: mode unsupported fast."},
                      BadOpenCase{"replstate=abcde", MV_ERR_INTERNAL, "open: blob decode failed."},
                      BadOpenCase{"replstate=ab!d", MV_ERR_INTERNAL, "open: blob decode failed."},
                      BadOpenCase{"replstate=A===", MV_ERR_INTERNAL, "open: blob decode failed."},
                      BadOpenCase{"a;mode=online", MV_ERR_INVALIDARGUMENT, "open: property parse failed."}));

// A null function injects no failure; the URL keys alone cause the refusal then. Which platform
// function is called depends on how the listener is opened, so a case brings the keys and settings
// that lead to it.
struct PlatformFailureCase {
    const char *function;
    const char *urlKeys;
    const char *settings;
    uint32_t code;
    const char *line;
};

// An open that fails at once returns its cause, resumed or not: a time-out
// as the library's own code, the causes a client must tell apart as their
// platform codes (whose texts mv_err_getstr gives).
TEST_F(StreamTest, AnOpenThatFailsReturnsItsCause)
{
    // The platform code injected, then the code expected back. Three come back unchanged; a
    // time-out and an internal error are turned into the library's own codes.
    const std::pair<uint32_t, uint32_t> causes[] = {
        {W6ERR_MQ_NOT_CONNECTED, W6ERR_MQ_NOT_CONNECTED},
        {W6ERR_MQ_TIMEOUT, MV_ERR_TIMEOUT},
        {W6ERR_REPL_STREAM_UNAVAILABLE, W6ERR_REPL_STREAM_UNAVAILABLE},
        {W6ERR_MQ_PERMISSION_DENIED, W6ERR_MQ_PERMISSION_DENIED},
        {W6ERR_INTERNAL, MV_ERR_INTERNAL},
    };
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://TRADES", inbox);
    for (const auto &[platform, returned] : causes) {
        // Both ways in are tried, as an open without a state and one with a state call different
        // functions.
        for (const char *function : {"W6ReplOpenDatastream", "W6ReplOpenDatastreamEx"}) {
            SCOPED_TRACE(std::string(function) + " " + mv_err_getstr(platform));
            w6test_fail(function, platform, 1);
            // Picks the settings by the last letter: the name ending in 'x' is the function used
            // with a resume state, so a state is passed for it and null for the other.
            EXPECT_EQ(mv_lsn_open(listener, function[std::strlen(function) - 1] == 'x' ? "replstate=AAAA" : nullptr),
                      returned);
            w6test_reset();
        }
    }
}

// Each case but the last fails one platform call during the open and expects its code and log
// line. The injected W6ERR_INTERNAL appears in the lines as 0x8. Opening with a state calls the Ex
// function but logs the same text as the plain one.
TEST_F(StreamTest, PlatformFailuresInOpenAreLoggedAndReturned)
{
    const PlatformFailureCase cases[] = {
        {"W6ReplGetDatastreamState", "", nullptr, MV_ERR_INTERNAL, "open: W6ReplGetDatastreamState failed with error: 0x8."},
        {"W6MQGetStatus", "", nullptr, MV_ERR_INTERNAL, "getstate: W6MQGetStatus failed with error: 0x8."},
        {"W6ReplOpenDatastream", "", nullptr, MV_ERR_INTERNAL, "open: W6ReplOpenDatastream failed with error: 0x8."},
        {"W6ReplOpenDatastreamEx", "", "replstate=AAAA", MV_ERR_INTERNAL,
         "open: W6ReplOpenDatastream failed with error: 0x8."},
        {"W6SchemeCreateSchemeFromUrl", ";scheme=|FILE|/nowhere.ini|TRADES", nullptr, MV_ERR_INVALIDARGUMENT,
         "open: W6SchemeCreateSchemeFromUrl failed with error: 0x8."},
        {nullptr, ";dbconn=db1", nullptr, MV_ERR_UNSUPPORTED, "open: db repl client unsupported."},
    };
    for (const PlatformFailureCase &c : cases) {
        capture_.mark();
        Inbox inbox;
        mv_listener_t *listener = listen(std::string("w6repl://TRADES") + c.urlKeys, inbox);
        if (c.function != nullptr)
            w6test_fail(c.function, W6ERR_INTERNAL, 1);
        EXPECT_EQ(mv_lsn_open(listener, c.settings), c.code) << c.line;
        EXPECT_TRUE(logged(c.line)) << c.line;
        w6test_reset();
    }
}

// The first close fails and must deliver no CLOSE, yet the scheme is already gone. The listener
// stays closable: the second close, with the one injected failure used up, succeeds and delivers
// CLOSE.
TEST_F(StreamTest, CloseThatFailsAtTheDatastreamDeliversNoCloseMessages)
{
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    w6test_fail("W6ReplCloseDatastream", W6ERR_INTERNAL, 1);
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("close: W6ReplCloseDatastream failed with error: 0x8."));
    EXPECT_FALSE(inbox.saw(MV_MSG_CLOSE));
    const mv_scheme_desc_t *scheme = nullptr;
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    EXPECT_EQ(scheme, nullptr); // released whatever happens afterwards
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    EXPECT_EQ(inbox.types().back(), MV_MSG_CLOSE);
}

// Asks for online while the listener is already online. The call must return an error and log it,
// keep the mode, and leave the stream running, which the live record at the end shows.
TEST_F(StreamTest, SwitchingToTheModeHeldChangesNothing)
{
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    auto *repl = dynamic_cast<morva::ListenerW6Repl *>(listener);
    EXPECT_EQ(morva::ListenerW6ReplTestAccess::switchMode(*repl, morva::ListenerW6Repl::kModeOnline),
              MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("switchMode: stream already in requested mode."));
    EXPECT_EQ(repl->mode(), morva::ListenerW6Repl::kModeOnline);
    uint64_t live = write(*writer_, 0, 5);
    ASSERT_TRUE(pumpUntil([&] { return !inbox.revisions("orders").empty(); }));
    EXPECT_EQ(inbox.revisions("orders").back(), static_cast<int64_t>(live));
}

TEST_F(StreamTest, OpeningAnOpenListenerFails)
{
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    EXPECT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("open: wrong listener state, state != W6REPL_DATASTREAM_STATE_CLOSED."));
}

// The stream's refusal arrives as a message, not as the open's return value: openTrades() still
// expects MV_ERR_OK.
TEST_F(StreamTest, ResumeDataOfAnotherStoreClosesWithTheNoticeCode)
{
    // Well-formed base64 whose bytes are no resume data: the stream refuses
    // them with event 9, and the client gets the close messages with it.
    Inbox inbox;
    openTrades(inbox, "replstate=AAAAAAAA");
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_CLOSE); }));
    EXPECT_EQ(inbox.types(), (std::vector<uint32_t>{MV_MSG_REPL_STATE, MV_MSG_CLOSE}));
    EXPECT_EQ(inbox.got.back().u32(), W6ERR_REPL_BAD_RESUME);
    EXPECT_TRUE(logged("ReplCallback: notif error state."));
}

// A revision key is an inclusive starting point for its own table. Three records are written to
// each table; orders starts at its third and deals at its second, so one order and two deals
// arrive.
TEST_F(StreamTest, RevisionKeysStartEachTableWhereTheyAskUnlessAStateIsGiven)
{
    std::vector<uint64_t> orders, deals;
    for (int i = 1; i <= 3; ++i) {
        orders.push_back(write(*writer_, 0, i));
        deals.push_back(write(*writer_, 1, i));
    }
    std::string revisions = "rev.orders=" + std::to_string(orders[2]) + ";rev.deals=" + std::to_string(deals[1]);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, revisions.c_str());
    EXPECT_EQ(dynamic_cast<morva::ListenerW6Repl *>(listener)->openFlags(), 0x001u);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_TRUE(logged("ReplCallback: setting custom revisions"));
    EXPECT_EQ(inbox.revisions("orders"), std::vector<int64_t>{static_cast<int64_t>(orders[2])});
    EXPECT_EQ(inbox.revisions("deals"), (std::vector<int64_t>{static_cast<int64_t>(deals[1]),
                                                               static_cast<int64_t>(deals[2])}));

    // With a state the keys are ignored: only what came after the close.
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    std::string state = inbox.state();
    uint64_t after = write(*writer_, 0, 9);
    Inbox resumed;
    // If the keys were used, orders[2] and two deals would come again. Getting just the record
    // written after the close shows that the state wins.
    openTrades(resumed, ("replstate=" + state + ";" + revisions).c_str());
    ASSERT_TRUE(pumpUntil([&] { return resumed.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_EQ(resumed.revisions("orders"), std::vector<int64_t>{static_cast<int64_t>(after)});
    EXPECT_TRUE(resumed.revisions("deals").empty());
}

// The listener remembers how far it got in each table, so a second open with no settings continues
// from there instead of sending the snapshot again.
TEST_F(StreamTest, ReopenedWithoutSettingsGoesOnAfterTheLastDeliveredRecords)
{
    write(*writer_, 0, 1);
    write(*writer_, 1, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    // A value that is not null, so the check below shows that the call really wrote null.
    const mv_scheme_desc_t *scheme = reinterpret_cast<const mv_scheme_desc_t *>(1);
    EXPECT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    EXPECT_EQ(scheme, nullptr);
    uint64_t next = write(*writer_, 1, 2);
    // Leaves the second open's messages alone in the inbox; otherwise the first two records would
    // fail the checks below.
    inbox.got.clear();
    ASSERT_EQ(mv_lsn_open(listener, nullptr), MV_ERR_OK);
    EXPECT_TRUE(logged("open: start from revision"));
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_TRUE(inbox.revisions("orders").empty());
    EXPECT_EQ(inbox.revisions("deals"), std::vector<int64_t>{static_cast<int64_t>(next)});
}

// The client's callback answers 1, which refuses the record. It must then be missing from
// lastRevisions(), or a reopen would continue after a record the client did not accept. The stream
// itself goes on to ONLINE.
TEST_F(StreamTest, ARefusedRecordIsNotRememberedAsDelivered)
{
    write(*writer_, 0, 1);
    Inbox inbox;
    inbox.answer = 1;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_TRUE(logged("ReplCallback: msg data process result is 1."));
    EXPECT_TRUE(dynamic_cast<morva::ListenerW6Repl *>(listener)->lastRevisions().empty());
}

// The callback answers 2, and neither the start nor the close may stop for it. The result is
// logged with a wording for each control message, two from the stream callback and two from the
// close.
TEST_F(StreamTest, ARefusedControlMessageIsLoggedWithItsOwnText)
{
    Inbox inbox;
    inbox.answer = 2;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    for (const char *line : {"ReplCallback: msg open callback result is 2.", "ReplCallback: msg repl online result is 2.",
                             "sendCloseMessages: msg replstate callback result is 2.",
                             "sendCloseMessages: msg close callback result is 2."})
        EXPECT_TRUE(logged(line)) << line;
}

TEST_F(StreamTest, LifeNumberChangeAndClearedRecordsReachTheClient)
{
    uint64_t first = write(*writer_, 0, 1);
    Inbox inbox;
    openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));

    // A notice clears what was written before it: revisions up to its own
    // place (one beyond is refused, see tests/security).
    ASSERT_EQ(writer_->publishCleared({{1, 1}, {0, static_cast<int64_t>(first)}}), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.count(MV_MSG_REPL_CLEARDELETED) == 2; }));
    std::vector<std::pair<uint32_t, int64_t>> cleared;
    for (const Received &r : inbox.got) {
        if (r.type != MV_MSG_REPL_CLEARDELETED)
            continue;
        // The layout a client relies on: the table index at the start and the revision as 64 bits
        // at offset 8, 16 bytes in total.
        ASSERT_EQ(r.data.size(), 16u);
        int64_t revision = 0;
        std::memcpy(&revision, r.data.data() + 8, sizeof revision);
        cleared.emplace_back(r.u32(), revision);
    }
    EXPECT_EQ(cleared, (std::vector<std::pair<uint32_t, int64_t>>{{1, 1}, {0, static_cast<int64_t>(first)}}));

    ASSERT_EQ(writer_->reset(7), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_LIFENUM); }));
    EXPECT_EQ(inbox.got.back().u32(), 7u);
    EXPECT_TRUE(logged("ReplCallback: life num changed."));
}

// A client empties its tables on MV_MSG_REPL_LIFENUM: an open in the life
// the client already has must not send it.  A probe is how a client learns
// the life number, so it always tells it.
TEST_F(StreamTest, LifeNumberMessageOnlyForAProbeOrANewLife)
{
    write(*writer_, 0, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    // One open of the same listener. The cases build on each other, so their order matters.
    struct Case {
        const char *settings;
        bool resetFirst;
        uint32_t lifeTold; // 0: no MV_MSG_REPL_LIFENUM
    };
    // The life is 1 at first. Opening by revision or after the last records stays silent, and a
    // probe tells 1. The reset to 4 is told once, at the next open, after which the listener knows
    // it and the last case is silent again.
    const Case cases[] = {
        {"rev.orders=1", false, 0},
        {nullptr, false, 0}, // reopen after the last delivered records
        {"mode=probe", false, 1},
        {nullptr, true, 4},
        {nullptr, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings != nullptr ? c.settings : "no settings");
        if (c.resetFirst) {
            ASSERT_EQ(writer_->reset(4), W6ERR_OK);
            write(*writer_, 0, 2);
        }
        inbox.got.clear();
        ASSERT_EQ(mv_lsn_open(listener, c.settings), MV_ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_OPEN); }));
        // Pumps on past OPEN so that a late or repeated LIFENUM is counted too.
        pumpFor(100ms);
        ASSERT_EQ(inbox.count(MV_MSG_REPL_LIFENUM), c.lifeTold != 0 ? 1u : 0u);
        if (c.lifeTold != 0) {
            // The life number must come ahead of OPEN: a client empties its tables on it, so
            // records delivered before it would be lost.
            EXPECT_EQ(inbox.got.front().type, MV_MSG_REPL_LIFENUM);
            EXPECT_EQ(inbox.got.front().u32(), c.lifeTold);
        }
        ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    }
}

// A '?' marks a table that may be missing. With it the stream opens without ghost; without it the
// stream closes before a record arrives. The repeated name deals gives one message, not two.
TEST_F(StreamTest, TablesSettingFiltersTheStreamAndAMissingRequiredTableClosesIt)
{
    write(*writer_, 0, 1);
    uint64_t deal = write(*writer_, 1, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, nullptr, ";tables=deals,?ghost,deals");
    EXPECT_EQ(dynamic_cast<morva::ListenerW6Repl *>(listener)->openFlags(), 0x201u);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_TRUE(logged("ReplCallback: settings filtered scheme"));
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->num_messages, 1u);
    EXPECT_STREQ(scheme->messages->name, "deals");
    EXPECT_TRUE(inbox.revisions("orders").empty());
    EXPECT_EQ(inbox.revisions("deals"), std::vector<int64_t>{static_cast<int64_t>(deal)});
    // Indexes follow the filtered scheme: deals is 1 in the full scheme but 0 here, where it is
    // alone. The record is the message right after OPEN.
    EXPECT_EQ(inbox.got[1].index, 0u);

    Inbox refused;
    openTrades(refused, nullptr, ";tables=deals,ghost");
    ASSERT_TRUE(pumpUntil([&] { return refused.saw(MV_MSG_CLOSE); }));
    EXPECT_FALSE(refused.saw(MV_MSG_REPLDATA));
    EXPECT_TRUE(logged("sendFilteredScheme: createStructScheme failed with error: 0x"));
}

// Two flags combine here, 0x100 for the probe and 0x200 for the tables. OPEN must not come before
// the filtered scheme is ready, so the scheme can be read as soon as OPEN is seen.
TEST_F(StreamTest, ProbeWithTablesWaitsForSchemeAndRequest)
{
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, "mode=probe", ";tables=orders");
    EXPECT_EQ(dynamic_cast<morva::ListenerW6Repl *>(listener)->openFlags(), 0x300u);
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_OPEN); }));
    const mv_scheme_desc_t *scheme = nullptr;
    ASSERT_EQ(mv_lsn_getscheme(listener, &scheme), MV_ERR_OK);
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->num_messages, 1u);
}

// A probe hands out a state although it delivered no records, and that state must not count the
// existing record as delivered: the reopen brings both the one written before the probe and the
// one after.
TEST_F(StreamTest, AProbeClosesWithItsStateAndAReopenFromItMissesNothing)
{
    uint64_t before = write(*writer_, 0, 1);
    Inbox inbox;
    mv_listener_t *listener = openTrades(inbox, "mode=probe");
    ASSERT_TRUE(pumpUntil([&] { return inbox.saw(MV_MSG_OPEN); }));
    ASSERT_EQ(mv_lsn_close(listener), MV_ERR_OK);
    EXPECT_FALSE(inbox.saw(MV_MSG_REPLDATA));
    ASSERT_GE(inbox.got.size(), 2u);
    EXPECT_EQ(inbox.got[inbox.got.size() - 2].type, MV_MSG_REPL_STATE);
    EXPECT_EQ(inbox.got.back().type, MV_MSG_CLOSE);
    EXPECT_EQ(inbox.got.back().u32(), 0u);
    std::string state = inbox.state();
    EXPECT_FALSE(state.empty());

    uint64_t after = write(*writer_, 0, 2);
    Inbox resumed;
    openTrades(resumed, ("replstate=" + state).c_str());
    ASSERT_TRUE(pumpUntil([&] { return resumed.saw(MV_MSG_REPL_ONLINE); }));
    EXPECT_EQ(resumed.revisions("orders"), (std::vector<int64_t>{static_cast<int64_t>(before),
                                                                 static_cast<int64_t>(after)}));
}

// With no datastream there is no resume data to hand out, so the close fails while building its
// messages and the client hears nothing. The two lines show the failure passing from
// sendCloseMessages to close.
TEST_F(StreamTest, CloseOfAListenerThatNeverOpenedFailsWithoutCloseMessages)
{
    Inbox inbox;
    mv_listener_t *listener = listen("w6repl://TRADES", inbox);
    EXPECT_EQ(mv_lsn_close(listener), MV_ERR_INTERNAL);
    EXPECT_TRUE(logged("sendCloseMessages: internal error W6ReplGetResumeData !=W6ERR_COMMON_REAL_SIZE_RETURNED."));
    EXPECT_TRUE(logged("close: sendCloseMessages failed with error: 0x20000."));
    EXPECT_TRUE(inbox.got.empty());
}

// Without a connection the creation must fail for both kinds of URL, and also when conn_ref names
// an unknown connection. A conn_ref that matches stands in for the null connection argument.
TEST_F(StreamTest, ListenersNeedAConnection)
{
    struct Case {
        const char *url;
        uint32_t code;
        const char *line;
    } cases[] = {
        {"w6repl://TRADES;conn_ref=nobody", MV_ERR_UNSUPPORTED, "init: unsupported conn type was input."},
        {"w6repl://TRADES", MV_ERR_UNSUPPORTED, "init: unsupported conn type was input."},
        {"w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK", MV_ERR_UNSUPPORTED, "init: unsupported conn type was input."},
    };
    for (const Case &c : cases) {
        capture_.mark();
        Inbox inbox;
        // Starts as a value that is not null, so the check shows that a failed call sets it to
        // null.
        mv_listener_t *listener = reinterpret_cast<mv_listener_t *>(1);
        EXPECT_EQ(mv_lsn_new(nullptr, c.url, Inbox::callback, &inbox, &listener), c.code) << c.url;
        EXPECT_EQ(listener, nullptr);
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    // Bound by name, the listener finds the connection.
    Inbox inbox;
    mv_listener_t *bound = nullptr;
    ASSERT_EQ(mv_lsn_new(nullptr, "w6repl://TRADES;conn_ref=router", Inbox::callback, &inbox, &bound), MV_ERR_OK);
    // Made without listen(), so it is added to the fixture's list by hand.
    listeners_.push_back(bound);
    mv_conn_t *conn = nullptr;
    EXPECT_EQ(mv_lsn_getconn(bound, &conn), MV_ERR_OK);
    EXPECT_EQ(conn, conn_);
}

TEST_F(StreamTest, UrlFaultsAreRefusedWithTheirLines)
{
    struct Case {
        const char *url;
        uint32_t code;
        const char *line;
    } cases[] = {
        {"w6repl://;name=x", MV_ERR_INVALIDARGUMENT, "init: host is empty."},
        {"w6ordbook://DEMO_ORDLOG;snapshot=S;snapshot.bind=info", MV_ERR_INVALIDARGUMENT,
         "init: bind '.' delimiter not found, format is: bind_table.bind_field."},
        {"w6ordbook://DEMO_ORDLOG;snapshot.bind=.", MV_ERR_INVALIDARGUMENT, "init: bind field is empty."},
        {"w6ordbook://DEMO_ORDLOG;snapshot.bind=.", MV_ERR_INVALIDARGUMENT, "init: stream snapshot is empty."},
        {"w6ordbook://DEMO_ORDLOG;snapshot.bind=.", MV_ERR_INVALIDARGUMENT, "init: bind table is empty."},
    };
    // The last three cases share one URL: a bind of '.' with no snapshot breaks three rules, and a
    // single call is expected to log a line for each, so the checks must not stop at the first
    // fault.
    for (const Case &c : cases) {
        capture_.mark();
        Inbox inbox;
        mv_listener_t *listener = nullptr;
        EXPECT_EQ(mv_lsn_new(conn_, c.url, Inbox::callback, &inbox, &listener), c.code) << c.url;
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
}

} // namespace
} // namespace repl_test
