// A writer with the right to write a stream sends what the feed never
// would: garbage, a truncated record, bad headers, records of 1 MiB, text
// that is not UTF-8, a cleared notice that reaches past itself, a garbage
// scheme and a scheme with a new life number and no reset.  Readers, one
// live and one replaying afterwards, keep going, refuse what does not fit,
// tell the client how many with the first reason, log it as it happens
// without a line per message, and end up holding what the stream holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "feed/record_builder.h"
#include "replication/client_tables.h"
#include "replication/repl_fixture.h"
#include "repl/stream_layout.h"
#include "scheme/scheme_text.h"

namespace security_test {
namespace {

using repl_test::ClientTables;
using repl_test::Inbox;
using repl_test::Rows;

class RogueWriterTest : public repl_test::TradesTest {
protected:
    // Publishes `body` to `subject` straight into the stream, with an
    // optional header; the router's acknowledgement is awaited.
    void rogue(const std::string &subject, const std::vector<uint8_t> &body, const char *header = nullptr,
               const char *value = nullptr)
    {
        natsMsg *msg = nullptr;
        ASSERT_EQ(natsMsg_Create(&msg, subject.c_str(), nullptr, reinterpret_cast<const char *>(body.data()),
                                 static_cast<int>(body.size())),
                  NATS_OK);
        if (header != nullptr)
            natsMsgHeader_Set(msg, header, value);
        jsPubAck *ack = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        EXPECT_EQ(js_PublishMsg(&ack, session_.jetStream(), msg, nullptr, &jerr), NATS_OK) << subject;
        if (ack != nullptr)
            sequences_.push_back(static_cast<int64_t>(ack->Sequence));
        jsPubAck_Destroy(ack);
        natsMsg_Destroy(msg);
    }

    std::vector<uint8_t> record(uint32_t table, int64_t replId, const std::string &isin = "")
    {
        w6::feed::RecordBuilder builder(writer_->scheme().tables[table]);
        EXPECT_EQ(builder.set("replID", std::to_string(replId)), W6ERR_OK);
        if (!isin.empty()) {
            EXPECT_EQ(builder.set("isin", isin), W6ERR_OK);
        }
        return builder.message();
    }

    // The stream's live rows, less the messages that were to be refused
    // (a row's revision is its message's place in the stream).
    bool tablesMatchTheStream(Inbox &inbox)
    {
        ClientTables client;
        client.applyAll(inbox);
        for (uint32_t table : {0u, 1u}) {
            Rows stream;
            if (!repl_test::streamRows(session_.jetStream(), "TRADES", table, stream))
                return false;
            std::erase_if(stream, [&](const auto &row) {
                return std::find(refusedSequences_.begin(), refusedSequences_.end(), row.second.revision) !=
                       refusedSequences_.end();
            });
            std::string difference = repl_test::rowsDifference(client.table(table), stream);
            EXPECT_EQ(difference, "") << "table " << table;
            if (!difference.empty())
                return false;
        }
        return true;
    }

    // The listener's count and first reason through the exported call.
    static std::pair<uint64_t, std::string> refusedOf(mv_listener_t *listener)
    {
        uint64_t count = 0;
        uint32_t size = 0;
        EXPECT_EQ(mv_lsn_getrefused(listener, &count, nullptr, &size), MV_ERR_BUFFERTOOSMALL);
        std::string reason(size, '\0');
        EXPECT_EQ(mv_lsn_getrefused(listener, &count, reason.data(), &size), MV_ERR_OK);
        reason.resize(size != 0 ? size - 1 : 0);
        return {count, reason};
    }

    // Log lines that speak of refused messages.
    size_t refusalLines() const
    {
        std::istringstream lines(capture_.text());
        size_t found = 0;
        for (std::string line; std::getline(lines, line);)
            found += line.find("of the stream refused") != std::string::npos ? 1 : 0;
        return found;
    }

    std::vector<int64_t> sequences_;        // of every rogue message
    std::vector<int64_t> refusedSequences_; // of those to be refused
};

TEST_F(RogueWriterTest, ReadersRefuseWhatDoesNotFitAndHoldWhatTheStreamHolds)
{
    for (int64_t id = 1; id <= 5; ++id)
        write(*writer_, 0, id);
    Inbox live;
    mv_listener_t *reader = listen("w6repl://TRADES", live);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(mv_lsn_open(reader, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return live.saw(MV_MSG_REPL_ONLINE); })) << capture_.text();

    const std::string records = w6::repl::recordSubject("TRADES", 0, 900);
    rogue(records, {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    std::vector<uint8_t> truncated = record(0, 901);
    truncated.resize(truncated.size() - 3);
    rogue(w6::repl::recordSubject("TRADES", 0, 901), truncated);
    for (int i = 0; i < 8; ++i)
        rogue(w6::repl::recordSubject("TRADES", 1, 910 + i), std::vector<uint8_t>((1 << 20) - 4096, 'x'));
    rogue(w6::repl::clearedSubject("TRADES"), w6::repl::encodeCleared({{0, INT64_MAX}}));
    refusedSequences_ = sequences_;
    // Fitting, so applied: a header the reader does not know or cannot
    // read, and text that is not UTF-8 (the reader passes bytes on).
    rogue(w6::repl::recordSubject("TRADES", 0, 920), record(0, 920), "W6-Tn", "\x01junk");
    rogue(w6::repl::recordSubject("TRADES", 0, 921), record(0, 921, "\xff\xfe\xc3(\x80\xf0"));
    const size_t applied = sequences_.size() - refusedSequences_.size();
    // A garbage scheme, then a well-formed one of a new life without a reset.
    std::string garbage(59, '\x7f');
    rogue(w6::repl::schemeSubject("TRADES"), std::vector<uint8_t>(garbage.begin(), garbage.end()));
    w6::Scheme forged = writer_->scheme();
    forged.lifeNumber = 99;
    std::string text;
    ASSERT_EQ(w6::schemeToText(forged, text), W6ERR_OK);
    rogue(w6::repl::schemeSubject("TRADES"), std::vector<uint8_t>(text.begin(), text.end()));
    const size_t refused = sequences_.size() - applied;

    uint64_t last = 0;
    for (int64_t id = 6; id <= 10; ++id)
        last = write(*writer_, 1, id);
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<int64_t> deals = live.revisions("deals");
        return !deals.empty() && deals.back() >= static_cast<int64_t>(last);
    }))
        << capture_.text();

    EXPECT_FALSE(live.saw(MV_MSG_REPL_LIFENUM)) << "a forged life number empties no table";
    EXPECT_FALSE(live.saw(MV_MSG_REPL_CLEARDELETED)) << "the forged notice is refused, not applied";
    EXPECT_FALSE(live.saw(MV_MSG_CLOSE)) << "no rogue message closes the reader";
    EXPECT_TRUE(tablesMatchTheStream(live));

    const std::string firstReason = "message " + std::to_string(sequences_.front()) + ": record of 7 bytes";
    auto [count, reason] = refusedOf(reader);
    EXPECT_EQ(count, refused);
    EXPECT_EQ(reason.rfind(firstReason, 0), 0u) << reason;
    // Told while reading, not only at close; never a line per message.
    EXPECT_TRUE(logged("a message of the stream refused: " + firstReason)) << capture_.text();
    EXPECT_GE(refusalLines(), 1u);
    EXPECT_LT(refusalLines(), refused) << capture_.text();

    ASSERT_EQ(mv_lsn_close(reader), MV_ERR_OK);
    EXPECT_TRUE(logged("sendCloseMessages: " + std::to_string(refused) +
                       " messages of the stream refused, the first: " + firstReason))
        << capture_.text();
    EXPECT_EQ(refusedOf(reader).first, refused) << "the count outlives the close";
    char small[4];
    uint32_t smallSize = sizeof small;
    EXPECT_EQ(mv_lsn_getrefused(reader, &count, small, &smallSize), MV_ERR_BUFFERTOOSMALL);
    EXPECT_EQ(smallSize, reason.size() + 1);

    // A reader that replays it all afterwards gets the same.
    Inbox replay;
    mv_listener_t *later = listen("w6repl://TRADES", replay);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(mv_lsn_open(later, nullptr), MV_ERR_OK);
    ASSERT_TRUE(pumpUntil([&] { return replay.saw(MV_MSG_REPL_ONLINE); })) << capture_.text();
    EXPECT_FALSE(replay.saw(MV_MSG_REPL_CLEARDELETED));
    EXPECT_TRUE(tablesMatchTheStream(replay));
}

} // namespace
} // namespace security_test
