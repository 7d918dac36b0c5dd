// Datastreams against a real nats-server: every event of the replication
// client in the situation that produces it, and resume data that continues
// with nothing lost and nothing repeated.
#include <gtest/gtest.h>

#include <iostream>

#include <cstring>

#include "repl/resume_data.h"
#include "repl/stream_layout.h"
#include "router_fixture.h"
#include "scheme/scheme_handles.h"
#include "support/redirect_streams.h"
#include "testing.h"

namespace router_test {
namespace {

using namespace std::chrono_literals;
using Mark = w6::feed::DatastreamWriter::Mark;

class DatastreamTest : public ConnectedRouterTest {
protected:
    void SetUp() override
    {
        ConnectedRouterTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(W6ReplCreateDatastream(&ds_), W6ERR_OK);
    }
    void TearDown() override
    {
        if (ds_ != nullptr)
            W6ReplFreeDatastream(ds_);
        RouterTest::TearDown();
    }

    uint32_t open(const char *name, uint32_t flags, Recorder &recorder, const std::vector<uint8_t> &resume = {},
                  W6HSCHEME scheme = nullptr, W6HDATASTREAM ds = nullptr)
    {
        return W6ReplOpenDatastreamEx(ds != nullptr ? ds : ds_, conn_, name, flags, Recorder::callback, &recorder,
                                      scheme, resume.empty() ? nullptr : resume.data(),
                                      static_cast<uint32_t>(resume.size()));
    }

    std::vector<uint8_t> resumeOf(W6HDATASTREAM ds)
    {
        uint32_t length = 0;
        uint32_t code = W6ReplGetResumeData(ds, nullptr, &length);
        if (code == W6ERR_OK && length == 0)
            return {};
        EXPECT_EQ(code, W6ERR_COMMON_REAL_SIZE_RETURNED);
        std::vector<uint8_t> bytes(length);
        EXPECT_EQ(W6ReplGetResumeData(ds, bytes.data(), &length), W6ERR_OK);
        return bytes;
    }

    uint32_t state(W6HDATASTREAM ds)
    {
        uint32_t value = 99;
        EXPECT_EQ(W6ReplGetDatastreamState(ds, &value), W6ERR_OK);
        return value;
    }

    // A stream DEMO with orders 1..orders and deals 1..deals.
    void writeDemo(w6::feed::DatastreamWriter &writer, int orders, int deals)
    {
        ASSERT_EQ(writer.create(demoScheme("DEMO")), W6ERR_OK);
        for (int i = 1; i <= orders; ++i)
            writeRecord(writer, 0, i, std::to_string(i) + ".5");
        for (int i = 1; i <= deals; ++i)
            writeRecord(writer, 1, i, "-" + std::to_string(i));
    }

    // Turns direct reads of `origin` off, so that only its mirror (which took
    // them over when it was made) answers them, and checks that the mirror's
    // answer names a record before `firstKept`, which `origin` no longer has.
    void leaveDirectReadsToTheMirror(const char *origin, uint64_t firstKept)
    {
        jsCtx *js = session_.jetStream();
        jsStreamInfo *info = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        ASSERT_EQ(js_GetStreamInfo(&info, js, origin, nullptr, &jerr), NATS_OK);
        info->Config->AllowDirect = false;
        jsStreamInfo *updated = nullptr;
        natsStatus s = js_UpdateStream(&updated, js, info->Config, nullptr, &jerr);
        jsStreamInfo_Destroy(updated);
        jsStreamInfo_Destroy(info);
        ASSERT_EQ(s, NATS_OK);
        std::string records = std::string("w6.") + origin + ".r.>";
        jsDirectGetMsgOptions direct;
        jsDirectGetMsgOptions_Init(&direct);
        direct.Sequence = 1;
        direct.NextBySubject = records.c_str();
        natsMsg *first = nullptr;
        ASSERT_EQ(js_DirectGetMsg(&first, js, origin, nullptr, &direct), NATS_OK);
        EXPECT_LT(natsMsg_GetSequence(first), firstKept) << "the mirror answers from its own copy";
        natsMsg_Destroy(first);
    }

    static std::vector<int64_t> ids(const Recorder &recorder, uint32_t table)
    {
        std::vector<int64_t> out;
        for (const Seen &s : recorder.seen) {
            if (s.record && s.table == table)
                out.push_back(s.replId);
        }
        return out;
    }

    // Pumps as the library does until the event `type` is handed out, and
    // frees that one unseen, as the library's status poll does with what it
    // pumps while the router link is not up (it looked just before the link
    // came up).  What comes before it is processed.
    bool dropUnseen(int32_t type)
    {
        return morva::test::waitUntil([&] {
            W6HMSG msg = nullptr;
            if (W6MQGetMsg(conn_, &msg, 20) != W6ERR_OK)
                return false;
            int32_t event = 0;
            bool drop = W6MsgCopyFieldINT32(msg, "W6_Type", &event) == W6ERR_OK && event == type;
            if (!drop)
                W6ReplProcessMessage(conn_, msg);
            W6MsgFreeMessage(msg);
            return drop;
        }, 20s);
    }

    // The subject filters of the stream's consumers on the server.
    std::vector<std::string> consumerFilters(const char *stream)
    {
        jsConsumerInfoList *list = nullptr;
        std::vector<std::string> filters;
        if (js_Consumers(&list, session_.jetStream(), stream, nullptr, nullptr) != NATS_OK)
            return {"(no answer)"};
        for (int i = 0; i < list->Count; ++i) {
            const char *filter = list->List[i]->Config->FilterSubject;
            filters.emplace_back(filter != nullptr ? filter : "");
        }
        jsConsumerInfoList_Destroy(list);
        return filters;
    }

    // A stream DEMO with `orders` records, written without waiting for each.
    void writeMany(w6::feed::DatastreamWriter &writer, int orders)
    {
        ASSERT_EQ(writer.create(demoScheme("DEMO")), W6ERR_OK);
        for (int i = 1; i <= orders; ++i)
            ASSERT_EQ(writer.publishRecordAsync(0, i, recordMessage(writer, 0, i, std::to_string(i))), W6ERR_OK);
        ASSERT_EQ(writer.completeAsync(), W6ERR_OK);
    }

    int64_t consumerCount(const char *stream)
    {
        jsStreamInfo *info = nullptr;
        if (js_GetStreamInfo(&info, session_.jetStream(), stream, nullptr, nullptr) != NATS_OK)
            return -1;
        auto count = static_cast<int64_t>(info->State.Consumers);
        jsStreamInfo_Destroy(info);
        return count;
    }

    W6HDATASTREAM ds_ = nullptr;
};

TEST_F(DatastreamTest, SnapshotThenOnlineDeliversRecordsThenGoesOnline)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 2);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET,
                                                        W6REPL_EVENT_ONLINE}));
    EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ids(recorder, 1), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_OPEN);

    // Live: a new record and an update of an old one, each with its stream
    // sequence as revision.
    uint64_t fresh = writeRecord(writer, 1, 3, "7");
    uint64_t update = writeRecord(writer, 0, 2, "9.25");
    ASSERT_TRUE(pumpUntil([&] { return recorder.records() == 7; }));
    const Seen &last = recorder.seen.back();
    EXPECT_EQ(last.replId, 2);
    EXPECT_EQ(last.revision, static_cast<int64_t>(update));
    EXPECT_EQ(recorder.seen[recorder.seen.size() - 2].revision, static_cast<int64_t>(fresh));
    EXPECT_EQ(last.nulls, (std::vector<uint8_t>{0, 0, 0, 0, 0})); // one per field of orders
    // Every record whole, snapshot and live: the bytes written, with the
    // stream sequence as replRev.
    EXPECT_EQ(last.bytes(), recordBytes(writer, 0, 2, "9.25", last.revision));
    EXPECT_EQ(recorder.seen[recorder.seen.size() - 2].bytes(), recordBytes(writer, 1, 3, "7", fresh));
    for (const Seen &seen : recorder.seen) {
        if (!seen.record || seen.revision == static_cast<int64_t>(update) ||
            seen.revision == static_cast<int64_t>(fresh))
            continue;
        std::string price = seen.table == 0 ? std::to_string(seen.replId) + ".5" : "-" + std::to_string(seen.replId);
        EXPECT_EQ(seen.bytes(), recordBytes(writer, seen.table, seen.replId, price, seen.revision))
            << "table " << seen.table << " record " << seen.replId;
    }

    W6HSCHEME scheme = nullptr;
    ASSERT_EQ(W6ReplGetDatastreamScheme(ds_, &scheme), W6ERR_OK);
    uint32_t tables = 0;
    EXPECT_EQ(W6SchemeGetTableCount(scheme, &tables), W6ERR_OK);
    EXPECT_EQ(tables, 2u);
    uint32_t life = 0;
    W6SchemeFreeScheme(scheme);
    ASSERT_EQ(W6ReplGetDatastreamSrvScheme(ds_, &scheme), W6ERR_OK);
    EXPECT_EQ(W6SchemeGetLifeNum(scheme, &life), W6ERR_OK);
    EXPECT_EQ(life, 1u);
    W6SchemeFreeScheme(scheme);
}

TEST_F(DatastreamTest, SnapshotOnlyEndsWithSnapshotReceived)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 1);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_SNAPSHOT_DONE); }));
    EXPECT_EQ(recorder.records(), 3u);
    writeRecord(writer, 0, 9, "1");
    pumpFor(300ms);
    EXPECT_EQ(recorder.records(), 3u); // nothing after the snapshot
    EXPECT_FALSE(recorder.sawEvent(W6REPL_EVENT_ONLINE));
}

TEST_F(DatastreamTest, EmptyStreamIsCaughtUpAtOnce)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 0, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_SNAPSHOT_DONE); }));
    EXPECT_EQ(recorder.records(), 0u);
}

TEST_F(DatastreamTest, OnlineOnlyWithoutPositionSkipsTheSnapshot)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    writeRecord(writer, 0, 4, "1");
    ASSERT_TRUE(pumpUntil([&] { return recorder.records() == 1; }));
    EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{4}));
}

TEST_F(DatastreamTest, MissingStreamOrSchemeGivesNoSuchStream)
{
    // A stream of another kind, without a scheme, is no datastream either.
    jsStreamConfig config;
    jsStreamConfig_Init(&config);
    const char *subjects[] = {"other.>"};
    config.Name = "PLAIN";
    config.Subjects = subjects;
    config.SubjectsLen = 1;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    ASSERT_EQ(js_AddStream(nullptr, session_.jetStream(), &config, nullptr, &jerr), NATS_OK);
    struct Case {
        const char *name;
        uint32_t code;
    } cases[] = {{"NOPE", W6ERR_REPL_NO_STREAM}, {"PLAIN", W6ERR_SCHEME_NOT_FOUND}};
    for (const Case &c : cases) {
        Recorder recorder;
        ASSERT_EQ(open(c.name, W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return !recorder.seen.empty(); }));
        EXPECT_EQ(recorder.events(), std::vector<int32_t>{W6REPL_EVENT_NO_STREAM}) << c.name;
        EXPECT_EQ(recorder.seen[0].code, c.code) << c.name;
        EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_FAILED);
        EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
        EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_CLOSED);
    }
}

TEST_F(DatastreamTest, ResumeContinuesAfterTheLastRecordAcrossHandles)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 2);
    Recorder first;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, first), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return first.sawEvent(W6REPL_EVENT_ONLINE); }));
    ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    std::vector<uint8_t> resume = resumeOf(ds_); // still there after close
    ASSERT_FALSE(resume.empty());

    // Meanwhile: an update of a delivered record, a new one, an update again.
    writeRecord(writer, 0, 1, "100");
    writeRecord(writer, 1, 3, "3");
    uint64_t lastWrite = writeRecord(writer, 0, 1, "101");

    // Only the bytes go across, as from another process.
    W6HDATASTREAM other = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&other), W6ERR_OK);
    Recorder second;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, second, resume, nullptr, other), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return second.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(ids(second, 0), (std::vector<int64_t>{1})); // the latest version only, once
    EXPECT_EQ(ids(second, 1), (std::vector<int64_t>{3}));
    EXPECT_EQ(second.seen.back().event, W6REPL_EVENT_ONLINE);
    int64_t newest = 0;
    for (const Seen &s : second.seen)
        newest = s.record ? std::max(newest, s.revision) : newest;
    EXPECT_EQ(newest, static_cast<int64_t>(lastWrite));
    W6ReplFreeDatastream(other);
}

struct FirstOpenCase {
    const char *label;
    uint32_t firstFlags;  // the open that delivers no record before its close
    int32_t firstEvent;   // what it waits for before closing
    uint32_t reopenFlags; // the open with its resume data
    std::vector<int64_t> orders; // what the reopen delivers
};

class FirstOpenTest : public DatastreamTest, public ::testing::WithParamInterface<FirstOpenCase> {};

void PrintTo(const FirstOpenCase &c, std::ostream *out)
{
    *out << c.label;
}

TEST_P(FirstOpenTest, AnOpenThatDeliveredNothingHasResumeDataThatContinues)
{
    const FirstOpenCase &c = GetParam();
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    Recorder first;
    ASSERT_EQ(open("DEMO", c.firstFlags, first), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return first.sawEvent(c.firstEvent); }));
    ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    EXPECT_EQ(first.records(), 0u);
    uint32_t length = 0;
    ASSERT_EQ(W6ReplGetResumeData(ds_, nullptr, &length), W6ERR_COMMON_REAL_SIZE_RETURNED);
    std::vector<uint8_t> resume = resumeOf(ds_);
    w6::repl::ResumeState decoded;
    ASSERT_TRUE(w6::repl::decodeResume(resume.data(), resume.size(), decoded));
    EXPECT_EQ(decoded.lifeNumber, 1u);
    EXPECT_EQ(decoded.tables.size(), 2u);

    writeRecord(writer, 0, 3, "3");
    W6HDATASTREAM other = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&other), W6ERR_OK);
    Recorder second;
    ASSERT_EQ(open("DEMO", c.reopenFlags, second, resume, nullptr, other), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return second.sawEvent(W6REPL_EVENT_ONLINE) && second.records() >= c.orders.size(); }));
    pumpFor(200ms);
    EXPECT_EQ(ids(second, 0), c.orders);
    W6ReplFreeDatastream(other);
}

INSTANTIATE_TEST_SUITE_P(
    ResumeData, FirstOpenTest,
    ::testing::Values(
        // A probe processed nothing: its position is the start.
        FirstOpenCase{"probe, then snapshot and online", W6REPL_OPEN_WAIT_REQUEST, W6REPL_EVENT_SCHEME_SET,
                      W6REPL_OPEN_SNAPSHOT_ONLINE, {1, 2, 3}},
        FirstOpenCase{"probe, then online", W6REPL_OPEN_WAIT_REQUEST, W6REPL_EVENT_SCHEME_SET, W6REPL_OPEN_ONLINE,
                      {1, 2, 3}},
        // An online-only open stood at the stream's end when it opened.
        FirstOpenCase{"online, then online", W6REPL_OPEN_ONLINE, W6REPL_EVENT_ONLINE, W6REPL_OPEN_ONLINE, {3}},
        FirstOpenCase{"online, then snapshot and online", W6REPL_OPEN_ONLINE, W6REPL_EVENT_ONLINE,
                      W6REPL_OPEN_SNAPSHOT_ONLINE, {3}}));

TEST_F(DatastreamTest, RequestedRevisionsStartEachTable)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 3); // orders at 2..4, deals at 5..7
    Recorder recorder;
    recorder.onSeen = [&](const Seen &s) {
        if (!s.record && s.event == W6REPL_EVENT_SCHEME_SET) {
            const int64_t revisions[] = {4, 6}; // orders from 4, deals from 6
            EXPECT_EQ(W6ReplRequestDatastream(ds_, revisions, 2), W6ERR_OK);
        }
    };
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_REQUEST, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{3}));
    EXPECT_EQ(ids(recorder, 1), (std::vector<int64_t>{2, 3}));
    // Start revisions change nothing of the life: no life-number event.
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET,
                                                        W6REPL_EVENT_ONLINE}));
    const int64_t again[] = {1, 1};
    EXPECT_EQ(W6ReplRequestDatastream(ds_, again, 2), W6ERR_REPL_BAD_STATE);
}

TEST_F(DatastreamTest, ProbeSendsTheSchemeOnly)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_WAIT_REQUEST, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_SCHEME_SET); }));
    pumpFor(300ms);
    EXPECT_EQ(recorder.records(), 0u);
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET}));
    const int64_t wrongCount[] = {1};
    EXPECT_EQ(W6ReplRequestDatastream(ds_, wrongCount, 1), W6ERR_INVALID_ARGUMENT);
}

// The client empties its tables on event 16: it comes only when the life
// the client's rows belong to is not the stream's.
TEST_F(DatastreamTest, LifeNumberEventOnlyWhenTheLifeDiffers)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    const int64_t revisions[] = {2, 1};
    auto reopen = [&](uint32_t flags) {
        Recorder recorder;
        recorder.onSeen = [&](const Seen &s) {
            if (!s.record && s.event == W6REPL_EVENT_SCHEME_SET && (flags & W6REPL_OPEN_WAIT_REQUEST) != 0) {
                EXPECT_EQ(W6ReplRequestDatastream(ds_, revisions, 2), W6ERR_OK);
            }
        };
        EXPECT_EQ(open("DEMO", flags, recorder), W6ERR_OK);
        EXPECT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
        EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
        return recorder.events();
    };
    const std::vector<int32_t> sameLife{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET, W6REPL_EVENT_ONLINE};
    const std::vector<int32_t> newLife{W6REPL_EVENT_OPENED, W6REPL_EVENT_LIFENUM, W6REPL_EVENT_SCHEME_SET,
                                       W6REPL_EVENT_ONLINE};
    EXPECT_EQ(reopen(W6REPL_OPEN_SNAPSHOT_ONLINE), sameLife);
    EXPECT_EQ(reopen(W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_REQUEST), sameLife);
    EXPECT_EQ(reopen(W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_REQUEST), sameLife);
    ASSERT_EQ(writer.reset(2), W6ERR_OK);
    writeRecord(writer, 0, 5, "5");
    // The rows of the last open are of life 1: told once, then known.
    EXPECT_EQ(reopen(W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_REQUEST), newLife);
    EXPECT_EQ(reopen(W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_REQUEST), sameLife);
}

TEST_F(DatastreamTest, FilteredSchemeNarrowsTheTables)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 2);
    w6::Scheme onlyDeals = demoScheme("DEMO");
    onlyDeals.tables.erase(onlyDeals.tables.begin());
    W6Scheme filtered(std::make_shared<const w6::Scheme>(onlyDeals));
    Recorder recorder;
    recorder.onSeen = [&](const Seen &s) {
        if (!s.record && s.event == W6REPL_EVENT_OPENED) {
            W6HSCHEME server = nullptr;
            EXPECT_EQ(W6ReplGetDatastreamSrvScheme(ds_, &server), W6ERR_OK);
            W6SchemeFreeScheme(server);
            EXPECT_EQ(W6ReplSetDatastreamScheme(ds_, &filtered), W6ERR_OK);
        }
    };
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_SCHEME, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{1, 2})); // deals, now at index 0
    EXPECT_EQ(recorder.records(), 2u);
    EXPECT_EQ(W6ReplSetDatastreamScheme(ds_, &filtered), W6ERR_REPL_BAD_STATE);
}

TEST_F(DatastreamTest, NoFilteredSchemeInTheOpenedCallbackLeavesTheStreamUnfiltered)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 1);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE | W6REPL_OPEN_WAIT_SCHEME, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(recorder.records(), 3u);
}

TEST_F(DatastreamTest, SchemeThatDoesNotFitIsAMismatch)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 1, 0);
    w6::Scheme wrong = demoScheme("DEMO");
    wrong.tables[1].fields[3].type.num1 = 18; // deals.price d18.5 instead of d16.5
    W6Scheme user(std::make_shared<const w6::Scheme>(wrong));
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder, {}, &user), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_SCHEME_MISMATCH); }));
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_MISMATCH}));
    EXPECT_EQ(recorder.seen.back().code, W6ERR_REPL_SCHEME_MISMATCH);
    EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_FAILED);
}

TEST_F(DatastreamTest, BadResumeDataIsReported)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    w6::repl::ResumeState future;
    future.lifeNumber = 1;
    future.position = 1000; // a position this store never reached
    const std::vector<uint8_t> cases[] = {
        {1, 2, 3},
        {'W', '6', 'R', '1', 1, 0, 0},
        w6::repl::encodeResume(future),
    };
    for (const std::vector<uint8_t> &bytes : cases) {
        Recorder recorder;
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder, bytes), W6ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return !recorder.seen.empty(); }));
        EXPECT_EQ(recorder.events(), std::vector<int32_t>{W6REPL_EVENT_BAD_RESUME});
        EXPECT_EQ(recorder.seen[0].code, W6ERR_REPL_BAD_RESUME);
        EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    }
}

TEST_F(DatastreamTest, NewLifeNumberIsToldLiveAndAtReopen)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    std::vector<uint8_t> oldLife = resumeOf(ds_);

    ASSERT_EQ(writer.reset(2), W6ERR_OK);
    writeRecord(writer, 0, 7, "7");
    ASSERT_TRUE(pumpUntil([&] { return ids(recorder, 0).size() == 3; }));
    auto life = std::find_if(recorder.seen.begin(), recorder.seen.end(),
                             [](const Seen &s) { return !s.record && s.event == W6REPL_EVENT_LIFENUM; });
    ASSERT_NE(life, recorder.seen.end());
    EXPECT_EQ(life->code, 2u);
    // Same shape: the life number is told, no new scheme.
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET,
                                                        W6REPL_EVENT_ONLINE, W6REPL_EVENT_LIFENUM}));
    ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);

    // Positions of the old life are worth nothing: all of the new life again.
    Recorder again;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, again, oldLife), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return again.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(again.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_LIFENUM,
                                                     W6REPL_EVENT_SCHEME_SET, W6REPL_EVENT_ONLINE}));
    EXPECT_EQ(ids(again, 0), (std::vector<int64_t>{7}));
}

// The router may not answer whether a new life number comes with a reset
// (it is restarting, or busy): refusing the scheme then would keep the old
// life's rows for ever, so the reader asks again from a new consumer.
TEST_F(DatastreamTest, NewLifeNumberWhoseResetCheckGoesUnansweredIsAskedAgain)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));

    w6test_reset();
    w6test_fail("js_GetStreamInfo", W6ERR_MQ_TIMEOUT, 1);
    ASSERT_EQ(writer.reset(2), W6ERR_OK);
    writeRecord(writer, 0, 7, "7");
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_LIFENUM) && ids(recorder, 0).size() == 3; }));
    EXPECT_EQ(w6test_calls("js_GetStreamInfo"), 2u) << "asked once unanswered, then once more";
    w6test_reset();
    EXPECT_EQ(recorder.events(), (std::vector<int32_t>{W6REPL_EVENT_OPENED, W6REPL_EVENT_SCHEME_SET,
                                                        W6REPL_EVENT_ONLINE, W6REPL_EVENT_LIFENUM}));
    EXPECT_EQ(ids(recorder, 0).back(), 7) << "the new life's record once, after its life number";
    uint64_t refused = 0;
    ASSERT_EQ(W6ReplGetRefused(ds_, &refused, nullptr, nullptr), W6ERR_OK);
    EXPECT_EQ(refused, 0u);
}

TEST_F(DatastreamTest, TransactionMarksBecomeBrackets)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 0, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    writeRecord(writer, 0, 1, "1", Mark::Begin);
    writeRecord(writer, 1, 1, "1");
    writeRecord(writer, 1, 2, "1", Mark::Commit);
    writeRecord(writer, 0, 2, "1", Mark::Commit); // a commit without begin is no bracket
    writeRecord(writer, 0, 3, "1", Mark::BeginCommit);
    ASSERT_TRUE(pumpUntil([&] { return recorder.records() == 5; }));
    std::vector<std::string> order;
    for (size_t i = 3; i < recorder.seen.size(); ++i) {
        const Seen &s = recorder.seen[i];
        order.push_back(s.record ? "r" + std::to_string(s.table) + "." + std::to_string(s.replId)
                                 : std::to_string(s.event));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"13", "r0.1", "r1.1", "r1.2", "14", "r0.2", "13", "r0.3", "14"}));
}

TEST_F(DatastreamTest, ClearedDeletedRecordsAreToldPerTableOfTheClient)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 2);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    ASSERT_EQ(writer.purgeRecord(1, 1), W6ERR_OK);
    ASSERT_EQ(writer.publishCleared({{1, 4}, {0, 2}}), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_CLEAR_DELETED); }));
    const Seen &cleared = recorder.seen.back();
    // Written out by hand: a count, then per entry the table (uint32) and
    // the revision (int64), packed, in the host's byte order.
    const std::vector<uint8_t> told = {2, 0, 0, 0,                            // two entries
                                       1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,  // table 1, revision 4
                                       0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}; // table 0, revision 2
    EXPECT_EQ(cleared.data, told);
}

TEST_F(DatastreamTest, HostileMessagesInTheStreamAreRefused)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 0, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    std::vector<uint8_t> shortRecord(10, 0xFF);
    std::vector<uint8_t> badNulls(40 + 4, 0);
    badNulls[41] = 7; // an indicator that means nothing
    EXPECT_EQ(writer.publishRecord(1, 1, shortRecord, Mark::None), W6ERR_OK);
    EXPECT_EQ(writer.publishRecord(1, 2, badNulls, Mark::None), W6ERR_OK);
    EXPECT_EQ(writer.publishRecord(9, 1, std::vector<uint8_t>(40, 0), Mark::None), W6ERR_OK); // no table 9
    jsErrCode jerr = static_cast<jsErrCode>(0);
    const char junk[] = {0, 0, 0, 0, 1};
    EXPECT_EQ(js_Publish(nullptr, session_.jetStream(), "w6.DEMO.cleared", junk, sizeof junk, nullptr, &jerr),
              NATS_OK);
    EXPECT_EQ(js_Publish(nullptr, session_.jetStream(), "w6.DEMO.r.x.1", junk, sizeof junk, nullptr, &jerr),
              NATS_OK);
    writeRecord(writer, 1, 3, "1");
    ASSERT_TRUE(pumpUntil([&] { return recorder.records() == 1; }));
    EXPECT_EQ(ids(recorder, 1), std::vector<int64_t>{3});
    EXPECT_FALSE(recorder.sawEvent(W6REPL_EVENT_CLEAR_DELETED));
}

TEST_F(DatastreamTest, OnlineOpenBehindTheStreamIsRedirectedToTheSnapshotSource)
{
    // ONLINE is a log of every record version that its writer trims; SNAP
    // mirrors it with the current version of every record (same sequences).
    w6::Scheme scheme = demoScheme("ONLINE");
    w6::feed::DatastreamWriter online(session_.connection(), session_.jetStream());
    w6::feed::DatastreamWriter snapshot(session_.connection(), session_.jetStream());
    ASSERT_EQ(morva::test::createRedirectStreams(scheme, online, snapshot), W6ERR_OK);
    for (int i = 1; i <= 3; ++i)
        writeRecord(online, 0, i, "1");

    Recorder first;
    ASSERT_EQ(open("ONLINE", W6REPL_OPEN_SNAPSHOT_ONLINE, first), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return first.sawEvent(W6REPL_EVENT_ONLINE); }));
    ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    std::vector<uint8_t> resume = resumeOf(ds_);
    uint64_t last = 0;
    for (int i = 4; i <= 12; ++i)
        last = writeRecord(online, 0, i, "2");
    ASSERT_EQ(online.trimRecords(last - 3), W6ERR_OK);
    // The mirror has caught up when its last sequence is the origin's.
    ASSERT_TRUE(morva::test::waitUntil([&] {
        jsStreamInfo *info = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        if (js_GetStreamInfo(&info, session_.jetStream(), "SNAP", nullptr, &jerr) != NATS_OK)
            return false;
        bool done = info->State.LastSeq == last;
        jsStreamInfo_Destroy(info);
        return done;
    }));
    // From now on the mirror alone answers direct reads addressed to ONLINE,
    // from its own untrimmed copy: where ONLINE's records begin must be
    // asked of ONLINE itself, whichever stream would answer a direct read.
    ASSERT_NO_FATAL_FAILURE(leaveDirectReadsToTheMirror("ONLINE", last - 3));

    Recorder behind;
    ASSERT_EQ(open("ONLINE", W6REPL_OPEN_ONLINE, behind, resume), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return behind.sawEvent(W6REPL_EVENT_NOTICE); }));
    EXPECT_EQ(behind.seen.back().code, W6ERR_REPL_REDIRECT);
    EXPECT_EQ(behind.seen.back().redirect, "SNAP");
    EXPECT_EQ(behind.records(), 0u);

    // Catch up from the snapshot source with the same resume data, then go
    // back to the online stream with the snapshot's resume data.
    W6HDATASTREAM snap = nullptr;
    ASSERT_EQ(W6ReplCreateDatastream(&snap), W6ERR_OK);
    Recorder catchUp;
    ASSERT_EQ(open("SNAP", W6REPL_OPEN_ONLINE, catchUp, resumeOf(ds_), nullptr, snap), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return catchUp.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(ids(catchUp, 0), (std::vector<int64_t>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::vector<uint8_t> caughtUp = resumeOf(snap);
    W6ReplFreeDatastream(snap);
    ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    Recorder back;
    ASSERT_EQ(open("ONLINE", W6REPL_OPEN_ONLINE, back, caughtUp), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return back.sawEvent(W6REPL_EVENT_ONLINE); }));
    writeRecord(online, 0, 13, "3");
    ASSERT_TRUE(pumpUntil([&] { return back.records() == 1; }));
    EXPECT_EQ(ids(back, 0), std::vector<int64_t>{13});
}

// A router that dies or hangs: every open datastream hears of it while the
// router is still away (event 4, code 0xA002), and resume data taken then
// continues after the router is back without a gap or a repeat.  A hang
// keeps the socket open, so only the pings find it.
TEST_F(DatastreamTest, ALostRouterIsToldToEveryDatastreamWhileItIsAwayAndAResumeGoesOn)
{
    enum class Loss { Killed, Hung };
    for (Loss loss : {Loss::Killed, Loss::Hung}) {
        SCOPED_TRACE(loss == Loss::Killed ? "killed" : "hung");
        w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
        writeDemo(writer, 2, 0);
        W6HDATASTREAM other = nullptr;
        ASSERT_EQ(W6ReplCreateDatastream(&other), W6ERR_OK);
        Recorder recorder;
        Recorder online;
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_ONLINE, online, {}, nullptr, other), W6ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE) && online.sawEvent(W6REPL_EVENT_ONLINE); }));

        auto lost = std::chrono::steady_clock::now();
        if (loss == Loss::Killed)
            server_.kill();
        else
            server_.freeze();
        // Pings find a hung router 2 to 3 s after its last answer.
        ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_LINK_LOST) && online.sawEvent(W6REPL_EVENT_LINK_LOST); }, 5s))
            << "not told within 5 s of the loss";
        std::cout << "told of the lost router after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lost).count()
                  << " ms\n";
        for (const Recorder *told : {&recorder, &online}) {
            EXPECT_EQ(told->seen.back().event, W6REPL_EVENT_LINK_LOST);
            EXPECT_EQ(told->seen.back().code, W6ERR_REPL_LINK_LOST);
        }
        EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_FAILED);
        EXPECT_EQ(state(other), W6REPL_DATASTREAM_STATE_FAILED);
        std::vector<uint8_t> resume = resumeOf(ds_);
        ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
        W6ReplFreeDatastream(other);

        if (loss == Loss::Killed)
            ASSERT_TRUE(server_.start()) << server_.logText();
        else
            server_.resume();
        ASSERT_TRUE(waitStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP, 30s)) << std::hex << status();
        // The writer's session finds the server again by itself.
        ASSERT_TRUE(morva::test::waitUntil([&] { return writer.create(demoScheme("DEMO")) == W6ERR_OK; }, 30s));
        int64_t next = loss == Loss::Killed ? 3 : 4;
        writeRecord(writer, 0, next, "3");
        Recorder resumed;
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, resumed, resume), W6ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return resumed.sawEvent(W6REPL_EVENT_ONLINE); }));
        EXPECT_EQ(ids(resumed, 0), std::vector<int64_t>{next});
        // The consumers of the failed datastreams were deleted once the link
        // was back: only the resumed one's is left.
        EXPECT_TRUE(pumpUntil([&] { return consumerCount("DEMO") == 1; }, 5s)) << consumerCount("DEMO");
        ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
    }
}

// A datastream's message that the client frees without handing it to the
// replication client is handed out again: dropped, the notice of a lost link
// would leave the datastream open without a consumer and without a word to
// its client, and a lost "opened" would hide the start of the stream.
TEST_F(DatastreamTest, AMessageFreedUnseenIsHandedOutAgain)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(dropUnseen(W6REPL_EVENT_OPENED));
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    EXPECT_EQ(recorder.events().front(), W6REPL_EVENT_OPENED);
    EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{1, 2}));

    server_.kill();
    ASSERT_TRUE(dropUnseen(W6REPL_EVENT_LINK_LOST));
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_LINK_LOST); }, 10s))
        << "the datastream was never told that its link was lost";
    EXPECT_EQ(recorder.seen.back().code, W6ERR_REPL_LINK_LOST);
    EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_FAILED);
}

TEST_F(DatastreamTest, CallbackMayCloseAndFreeItsOwnDatastream)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3, 0);
    Recorder recorder;
    recorder.onSeen = [&](const Seen &s) {
        if (s.record) {
            EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
            EXPECT_EQ(W6ReplFreeDatastream(ds_), W6ERR_OK);
            ds_ = nullptr;
        }
    };
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.records() == 1; }));
    pumpFor(300ms);
    EXPECT_EQ(recorder.records(), 1u); // nothing after the close, and no crash
}

TEST_F(DatastreamTest, ClosingInTheMiddleOfAReplayIsSafeEveryTime)
{
    // The client library's read loop is busy with this datastream's
    // messages when it closes; its subscription must outlive that.
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 3000, 0);
    for (int round = 0; round < 15; ++round) {
        Recorder recorder;
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK) << round;
        ASSERT_TRUE(pumpUntil([&] { return recorder.records() >= 20; })) << round;
        ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK) << round;
        EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_CLOSED) << round;
    }
}

TEST_F(DatastreamTest, ClosingTheConnectionUnderAnOpenDatastreamFailsItSafely)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 1, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    ASSERT_EQ(W6MQFreeConnection(conn_), W6ERR_OK);
    conn_ = nullptr;
    EXPECT_EQ(state(ds_), W6REPL_DATASTREAM_STATE_FAILED);
    EXPECT_FALSE(resumeOf(ds_).empty()); // the position is kept for a new connection
    EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
}

TEST_F(DatastreamTest, OperationsCheckTheirArguments)
{
    Recorder recorder;
    EXPECT_EQ(W6ReplOpenDatastream(nullptr, conn_, "DEMO", 1, Recorder::callback, &recorder, nullptr, nullptr, 0),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6ReplOpenDatastream(ds_, conn_, "DE.MO", 1, Recorder::callback, &recorder, nullptr, nullptr, 0),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6ReplOpenDatastream(ds_, conn_, "DEMO", 1, nullptr, &recorder, nullptr, nullptr, 0),
              W6ERR_INVALID_ARGUMENT);
    EXPECT_EQ(W6ReplOpenDatastreamEx(ds_, conn_, "DEMO", 1, Recorder::callback, &recorder, nullptr, nullptr, 4),
              W6ERR_INVALID_ARGUMENT);
    uint32_t length = 77;
    EXPECT_EQ(W6ReplGetResumeData(ds_, nullptr, &length), W6ERR_OK); // never opened: nothing
    EXPECT_EQ(length, 0u);
    W6HSCHEME scheme = nullptr;
    EXPECT_EQ(W6ReplGetDatastreamScheme(ds_, &scheme), W6ERR_REPL_BAD_STATE);
    EXPECT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK); // closing a closed stream is no error
    EXPECT_EQ(W6ReplProcessMessage(conn_, nullptr), 0u);
}

TEST_F(DatastreamTest, MessagesOfNoDatastreamAreLeftToOthers)
{
    W6HMSG msg = nullptr;
    ASSERT_EQ(W6MsgCreateMessage(&msg), W6ERR_OK);
    EXPECT_EQ(W6ReplProcessMessage(conn_, msg), 0u);
    W6MsgFreeMessage(msg);
}

// A consumer filtered on the datastream's subjects costs the server a walk
// of the whole stream to make; it is asked for only where the stream holds
// other subjects too, which it must keep out.
TEST_F(DatastreamTest, TheConsumerIsFilteredOnlyWhereTheStreamHoldsOtherSubjects)
{
    struct Case {
        const char *name;
        std::vector<std::string> extraSubjects;
        std::string filter;
    };
    for (const Case &c : std::vector<Case>{{"only the datastream's", {}, ""},
                                           {"other subjects too", {"other.DEMO"}, "w6.DEMO.>"}}) {
        SCOPED_TRACE(c.name);
        w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
        writeDemo(writer, 2, 0);
        if (!c.extraSubjects.empty()) {
            jsStreamInfo *info = nullptr;
            ASSERT_EQ(js_GetStreamInfo(&info, session_.jetStream(), "DEMO", nullptr, nullptr), NATS_OK);
            std::vector<const char *> subjects{"w6.DEMO.>"};
            for (const std::string &extra : c.extraSubjects)
                subjects.push_back(extra.c_str());
            const char **answered = info->Config->Subjects;
            int answeredLength = info->Config->SubjectsLen;
            info->Config->Subjects = subjects.data();
            info->Config->SubjectsLen = static_cast<int>(subjects.size());
            jsStreamInfo *updated = nullptr;
            natsStatus s = js_UpdateStream(&updated, session_.jetStream(), info->Config, nullptr, nullptr);
            // The list is ours, not the answer's to free; the answer frees its own.
            info->Config->Subjects = answered;
            info->Config->SubjectsLen = answeredLength;
            jsStreamInfo_Destroy(updated);
            jsStreamInfo_Destroy(info);
            ASSERT_EQ(s, NATS_OK);
        }
        for (const std::string &extra : c.extraSubjects) {
            ASSERT_EQ(natsConnection_PublishString(session_.connection(), extra.c_str(), "not a record"), NATS_OK);
        }
        Recorder recorder;
        ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
        EXPECT_EQ(ids(recorder, 0), (std::vector<int64_t>{1, 2}));
        EXPECT_EQ(consumerFilters("DEMO"), std::vector<std::string>{c.filter});
        ASSERT_EQ(W6ReplCloseDatastream(ds_), W6ERR_OK);
        // The closed datastream's consumer goes from the server too.
        EXPECT_TRUE(pumpUntil([&] { return consumerCount("DEMO") == 0; }, 5s)) << consumerCount("DEMO");
        ASSERT_EQ(js_DeleteStream(session_.jetStream(), "DEMO", nullptr, nullptr), NATS_OK);
    }
}

// A consumer the router lost is made again while the router cannot make
// one, each attempt after a longer pause, and the datastream fails with
// event 4 and 0xA006 once 10 s have passed since the loss was noticed.
TEST_F(DatastreamTest, ALostConsumerIsMadeAgainWithGrowingPausesUntilItsTimeIsUp)
{
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeDemo(writer, 2, 0);
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE); }));
    w6test_reset();
    w6test_fail("js_AddConsumer", W6ERR_REPL_STREAM_UNAVAILABLE, 1000);
    jsConsumerInfoList *list = nullptr;
    ASSERT_EQ(js_Consumers(&list, session_.jetStream(), "DEMO", nullptr, nullptr), NATS_OK);
    ASSERT_EQ(list->Count, 1);
    std::string name = list->List[0]->Name;
    jsConsumerInfoList_Destroy(list);
    ASSERT_EQ(js_DeleteConsumer(session_.jetStream(), "DEMO", name.c_str(), nullptr, nullptr), NATS_OK);

    auto deleted = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_LINK_LOST); }, 30s));
    auto failedAfter = std::chrono::steady_clock::now() - deleted;
    uint32_t attempts = w6test_calls("js_AddConsumer");
    w6test_reset();
    EXPECT_EQ(recorder.seen.back().code, W6ERR_REPL_CONSUMER_LOST);
    // Missed heartbeats tell of the loss within about 2 s; 10 s later the
    // datastream fails.
    EXPECT_GE(failedAfter, 10s);
    EXPECT_LE(failedAfter, 15s);
    // Pauses of 0.2, 0.4, 0.8, 1.6 and 3.2 s leave room for seven attempts
    // (the last begun early enough to end in time); a fixed pause would
    // make dozens.
    EXPECT_GE(attempts, 4u);
    EXPECT_LE(attempts, 7u);
}

// A router that pauses for a moment under load misses the consumer's
// heartbeats.  The consumer that goes on delivering afterwards is kept:
// a new one would replay from the position, and on a loaded router each
// slow creation would bring the next.
TEST_F(DatastreamTest, ABriefRouterPauseKeepsAConsumerThatGoesOnDelivering)
{
    constexpr int kRecords = 30000;
    w6::feed::DatastreamWriter writer(session_.connection(), session_.jetStream());
    writeMany(writer, kRecords);
    W6MQDisconnect(conn_);
    // A small queue, so that most of the replay is still on the server when
    // it pauses.
    ASSERT_EQ(W6MQConnectEx2(conn_, (server_.connectString("router-test") + ";queue_bytes=65536").c_str(), 0),
              W6ERR_OK);
    ASSERT_TRUE(waitStatus(W6MQ_STATUS_CONNECTED | W6MQ_STATUS_ROUTER_UP)) << std::hex << status();
    Recorder recorder;
    ASSERT_EQ(open("DEMO", W6REPL_OPEN_SNAPSHOT_ONLINE, recorder), W6ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return recorder.seen.size() > 100; }));
    w6test_reset();
    server_.freeze();
    pumpFor(2500ms);
    server_.resume();
    ASSERT_TRUE(pumpUntil([&] { return recorder.sawEvent(W6REPL_EVENT_ONLINE) || recorder.sawEvent(W6REPL_EVENT_LINK_LOST); }, 60s));
    EXPECT_FALSE(recorder.sawEvent(W6REPL_EVENT_LINK_LOST));
    EXPECT_EQ(w6test_calls("js_AddConsumer"), 0u) << "the consumer was made again";
    std::vector<int64_t> got = ids(recorder, 0);
    ASSERT_EQ(got.size(), static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)], i + 1);
    }
}

} // namespace
} // namespace router_test
