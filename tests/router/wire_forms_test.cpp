// The byte and text forms the router part reads from peers: every one must
// refuse what does not fit, never read past its input, and give back what
// its writer wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "feed/demo_schemes.h"
#include "feed/wire_body.h"
#include "mq/connect_settings.h"
#include "mq/inbound_queue.h"
#include "mq/message_codec.h"
#include "mq/pending_replies.h"
#include "repl/resume_data.h"
#include "repl/stream_consumer.h"
#include "repl/stream_layout.h"
#include "support/nats_server.h"

namespace {

// Feeds hand-written subjects, byte arrays and settings strings to the functions that parse them,
// mostly as tables of cases run through one loop, and where a writer exists compares its output
// with the same input. The queue and pending-reply tests instead drive one object through a series
// of calls, so there the order of the steps is what is tested. Two of the queue tests block a
// thread in a push and release it by popping, discarding or closing, which has to come before the
// join. No state passes from one test to another.
TEST(AckSubject, SequenceAndPendingFromBothForms)
{
    // The short form has nine tokens, with the sequence sixth, the delivered count seventh and the
    // pending count last: 42, 7 and 3 in the first row. The long form has two more tokens after
    // ACK and one at the end, so the same numbers sit two places further on and pending is no
    // longer last.
    struct Case {
        const char *reply;
        bool ok;
        uint64_t sequence;
        uint64_t pending;
        // Last and with a default, so that the refused rows, whose numbers are not compared, can
        // leave it out.
        uint64_t delivered = 0;
    } cases[] = {
        {"$JS.ACK.DEMO.c1.1.42.7.1797335043934295031.3", true, 42, 3, 7},
        {"$JS.ACK.dom.acc.DEMO.c1.1.42.9.1797335043934295031.0.rnd", true, 42, 0, 9},
        {"$JS.ACK.DEMO.c1.1.42.7.1797335043934295031", false, 0, 0}, // token missing
        {"$JS.ACK.DEMO.c1.1.x.7.1797335043934295031.3", false, 0, 0},
        {"$JS.NAK.DEMO.c1.1.42.7.1797335043934295031.3", false, 0, 0},
        {"$JS.ACK.a.b.c.d.e.f.g.h.i.j.k.l.m", false, 0, 0}, // too many tokens
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        uint64_t sequence = 0, pending = 0, delivered = 0;
        EXPECT_EQ(w6::repl::parseAckSubject(c.reply, sequence, pending, delivered), c.ok) << c.reply;
        // The numbers count only on success; a refused subject may leave the outputs in any state.
        if (c.ok) {
            EXPECT_EQ(sequence, c.sequence) << c.reply;
            EXPECT_EQ(pending, c.pending) << c.reply;
            EXPECT_EQ(delivered, c.delivered) << c.reply;
        }
    }
}

// A consumer's delivered count has no gaps; a jump means messages lost on
// the way (a consumer leader that died), a step back one sent again.
TEST(StreamConsumerOrder, AJumpInTheDeliveredCountIsALoss)
{
    struct Case {
        std::vector<uint64_t> counts;
        bool inOrder; // of the last count
    } cases[] = {
        {{1}, true},
        {{2}, false},
        {{1, 2, 3}, true},
        {{1, 2, 4}, false},
        {{1, 2, 3, 2}, true},
        {{1, 2, 3, 3, 4}, true},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh consumer, because inOrder judges a count by those before it. A
        // new one expects 1, so a lone 2 is already a loss. In {1, 2, 3, 3, 4} the repeated 3 must
        // not move the expected count, or the 4 after it would be taken for a jump.
        w6::repl::StreamConsumer consumer;
        bool last = false;
        for (uint64_t count : c.counts)
            last = consumer.inOrder(count);
        EXPECT_EQ(last, c.inOrder) << c.counts.size();
    }
}

TEST(StreamSubjects, KindsOfStreamMessages)
{
    using Kind = w6::repl::SubjectKind;
    // A record subject has exactly a table and an id after "r", so one token fewer or more makes
    // it Other. The table must fit uint32_t: 99999999999 is past 4294967295 and has to be refused,
    // not wrapped to the number of some other table.
    struct Case {
        const char *subject;
        Kind::Kind kind;
        uint32_t table;
    } cases[] = {
        {"w6.DEMO.scheme", Kind::Scheme, 0},        {"w6.DEMO.cleared", Kind::Cleared, 0},
        {"w6.DEMO.r.3.17", Kind::Record, 3},         {"w6.DEMO.r.x.17", Kind::Other, 0},
        {"w6.DEMO.r.99999999999.1", Kind::Other, 0}, {"w6.DEMO.r.3", Kind::Other, 0},
        {"w6.DEMO.r.3.17.9", Kind::Other, 0},        {"x6.DEMO.scheme", Kind::Other, 0},
        {"w6.DEMO.schemes", Kind::Other, 0},
    };
    for (const Case &c : cases) {
        Kind kind = w6::repl::classifySubject(c.subject);
        EXPECT_EQ(kind.kind, c.kind) << c.subject;
        // Compared on every row, so a subject that is no record must also report table 0.
        EXPECT_EQ(kind.table, c.table) << c.subject;
    }
    // Ids are signed; the minus sign stays inside the last token and adds no separator.
    EXPECT_EQ(w6::repl::recordSubject("DEMO", 3, -5), "w6.DEMO.r.3.-5");
}

TEST(StreamSubjects, SnapshotSourceFromTheDescription)
{
    EXPECT_EQ(w6::repl::snapshotSourceOf("w6 datastream;snapshot=SNAP"), "SNAP");
    EXPECT_EQ(w6::repl::snapshotSourceOf("snapshot=SNAP_1;other"), "SNAP_1");
    // The key must start an entry, either at the beginning or after a semicolon; finding it
    // anywhere in the text is not enough. No source and a refused source look the same to the
    // caller, an empty name.
    EXPECT_EQ(w6::repl::snapshotSourceOf("xsnapshot=SNAP"), "");
    EXPECT_EQ(w6::repl::snapshotSourceOf("snapshot=a.b"), ""); // no subject token
    EXPECT_EQ(w6::repl::snapshotSourceOf(""), "");
}

TEST(ResumeData, RoundTripAndEveryDamagedFormIsRefused)
{
    w6::repl::ResumeState state;
    state.lifeNumber = 3;
    state.position = 1234;
    state.setLast("orders", 1200);
    state.setLast("deals", 1234);
    std::vector<uint8_t> bytes = w6::repl::encodeResume(state);
    w6::repl::ResumeState read;
    ASSERT_TRUE(w6::repl::decodeResume(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.lifeNumber, 3u);
    EXPECT_EQ(read.position, 1234u);
    EXPECT_EQ(read.lastOf("orders"), 1200);
    EXPECT_EQ(read.lastOf("deals"), 1234);
    // Each shorter prefix is tried, from no bytes to one byte too few, so no cut may pass as a
    // smaller but complete state.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(w6::repl::decodeResume(bytes.data(), size, read)) << size;
    std::vector<uint8_t> longer = bytes;
    // A surplus byte is refused as well: the length must match the content exactly, not just
    // suffice.
    longer.push_back(0);
    EXPECT_FALSE(w6::repl::decodeResume(longer.data(), longer.size(), read));
    // The length stays right here, so only a check of the value can refuse it. The top byte of a
    // small positive revision is 0 on a little-endian host, and 0x80 there sets the sign.
    std::vector<uint8_t> negative = bytes;
    negative.back() = 0x80; // the last revision's sign
    EXPECT_FALSE(w6::repl::decodeResume(negative.data(), negative.size(), read));
    // Two tables were written. Raising the count without adding bytes shows that it is checked
    // against what is there before entries are read by it.
    std::vector<uint8_t> hugeCount = bytes;
    hugeCount[16] = 0xFF; // table count far beyond the bytes
    EXPECT_FALSE(w6::repl::decodeResume(hugeCount.data(), hugeCount.size(), read));
}

TEST(ClearedNotice, CountMustMatchTheBytes)
{
    // The layout written out by hand: a count, then per entry the table
    // (uint32) and the revision (int64), packed, in the host's byte order.
    std::vector<uint8_t> two = {2, 0, 0, 0,                                                // two entries
                                1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,                        // table 1, revision 4
                                0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; // table 0, revision -2
    // Entries keep the caller's order, table 1 before table 0; they are not sorted.
    EXPECT_EQ(w6::repl::encodeCleared({{1, 4}, {0, -2}}), two);
    std::vector<w6::repl::ClearedEntry> entries;
    ASSERT_TRUE(w6::repl::decodeCleared(two.data(), two.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].table, 1u);
    EXPECT_EQ(entries[0].revision, 4);
    EXPECT_EQ(entries[1].table, 0u);
    EXPECT_EQ(entries[1].revision, -2);
    // A notice without entries is refused even though its own writer can produce one.
    std::vector<uint8_t> none = w6::repl::encodeCleared({});
    EXPECT_FALSE(w6::repl::decodeCleared(none.data(), none.size(), entries));
    EXPECT_FALSE(w6::repl::decodeCleared(two.data(), two.size() - 1, entries));
    // Three entries would need 4 + 3 * 12 = 40 bytes and there are 28. The last check passes 3
    // bytes, less than the count itself.
    two[0] = 3; // claims three entries
    EXPECT_FALSE(w6::repl::decodeCleared(two.data(), two.size(), entries));
    EXPECT_FALSE(w6::repl::decodeCleared(two.data(), 3, entries));
}

TEST(Base64, PaddingAndRefusals)
{
    // In "/w==" the values 63 and 48 give 63 * 4 + 48 / 16 = 255, the single byte 0xFF. The
    // refused rows are a lone character, which holds only 6 bits, padding before a character, a
    // group after the padding, a length that is no multiple of four, and a character outside the
    // alphabet.
    struct Case {
        const char *text;
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", true, {}},          {"/w==", true, {0xFF}},   {"AAH/", true, {0, 1, 0xFF}},
        {"AAE=", true, {0, 1}},  {"A===", false, {}},      {"AA=A", false, {}},
        {"AA==AAAA", false, {}}, {"AAH", false, {}},       {"AA.=", false, {}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(w6::mq::decodeBase64(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.text;
            // Encoding starts from the expected bytes, so each accepted text is also the one form
            // the writer produces. The first row encodes zero bytes, where the pointer may be
            // null.
            EXPECT_EQ(w6::mq::encodeBase64(c.bytes.data(), c.bytes.size()), c.text);
        }
    }
}

TEST(ConnectSettings, QuotedValuesAndDefaults)
{
    w6::mq::ConnectSettings s;
    // Quotes keep semicolons and equals signs inside a value, and the upper-case PASSWORD must
    // still reach the password field.
    ASSERT_EQ(w6::mq::parseConnectSettings("appName=\"a;b\";host=h;port=1;timeout=-1;PASSWORD=\"x=y;z\"", s),
              W6ERR_OK);
    EXPECT_EQ(s.appName, "a;b");
    EXPECT_EQ(s.password, "x=y;z");
    EXPECT_EQ(s.timeoutMs, 2000u); // a negative time-out keeps the default
    EXPECT_EQ(s.url(), "nats://h:1");
    // Neither reconnect key was given, so these two are the defaults: -1 and 250.
    EXPECT_EQ(s.maxReconnect, -1);
    EXPECT_EQ(s.reconnectWaitMs, 250);
    ASSERT_EQ(w6::mq::parseConnectSettings("host=h;port=1;maxReconnect=3;reconnectWait=40", s), W6ERR_OK);
    EXPECT_EQ(s.maxReconnect, 3);
    EXPECT_EQ(s.reconnectWaitMs, 40);
    // A host with colons gets brackets in the URL, or its end could not be told from the port. The
    // empty entries after the last semicolon are skipped.
    ASSERT_EQ(w6::mq::parseConnectSettings("host=::1;port=4222;;", s), W6ERR_OK);
    EXPECT_EQ(s.url(), "nats://[::1]:4222");
}

TEST(InboundQueue, FullQueueHoldsProducersBackWithoutLosingOrder)
{
    constexpr uint32_t kRoom = 4;
    // The limit is in bytes, and a delivery without a message costs kItemCost, so exactly four
    // fit.
    w6::mq::InboundQueue queue(kRoom * w6::mq::InboundQueue::kItemCost);
    constexpr uint32_t kCount = 2000;
    std::atomic<uint32_t> pushed{0};
    std::thread producer([&] {
        for (uint32_t i = 1; i <= kCount; ++i) {
            queue.pushMessage(w6::mq::Delivery{nullptr, 7, 0, i});
            // Set after the push returns, so a push still waiting for room is not counted.
            pushed.store(i);
        }
    });
    // Nobody takes: the producer stops at the queue's room and stays there.
    ASSERT_TRUE(morva::test::waitUntil([&] { return pushed.load() >= kRoom; }));
    // Gives a producer that wrongly ran past the limit time to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pushed.load(), kRoom);
    uint32_t expected = 1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (expected <= kCount && std::chrono::steady_clock::now() < deadline) {
        w6::mq::Delivery d;
        if (queue.popMessage(d, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)) ==
            w6::mq::InboundQueue::Wait::Message) {
            // For the bound below, take code 1 as just popped: the consumer may hold 2 to 4 in its
            // batch while 5 to 8 fill the queue, so 8 are pushed, which is 1 + 2 * 4 - 1.
            ASSERT_EQ(d.code, expected);
            // Ahead of the consumer: at most the rest of the batch it holds
            // and a full queue behind it.
            ASSERT_LE(pushed.load(), expected + 2 * kRoom - 1);
            // Moves on only when a message came; a pop that timed out is simply tried again.
            ++expected;
        }
    }
    producer.join();
    EXPECT_EQ(expected, kCount + 1);
}

TEST(InboundQueue, DiscardedTargetsAndCloseWakeEveryone)
{
    w6::mq::InboundQueue queue(2 * w6::mq::InboundQueue::kItemCost);
    queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, 1});
    queue.pushMessage(w6::mq::Delivery{nullptr, 2, 0, 2});
    // The queue is full with 1 and 2, so this push can finish only after the discard, whether the
    // thread is already waiting by then or has not yet run. Delivery 3 therefore survives in both
    // cases.
    std::thread blocked([&] { queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, 3}); }); // waits for room
    queue.discardTarget(1);
    blocked.join(); // room was made
    w6::mq::Delivery d;
    // One short deadline is enough for the pops, since the join has already put 3 in the queue.
    auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    ASSERT_EQ(queue.popMessage(d, soon), w6::mq::InboundQueue::Wait::Message);
    EXPECT_EQ(d.code, 2u);
    ASSERT_EQ(queue.popMessage(d, soon), w6::mq::InboundQueue::Wait::Message);
    EXPECT_EQ(d.code, 3u); // pushed after the discard: kept
    queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, 4});
    queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, 5});
    // Full again with 4 and 5, so only the close can let this push return.
    std::thread stuck([&] { queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, 6}); });
    queue.close();
    stuck.join();
    // Closed is reported although 4 and 5 were never taken.
    EXPECT_EQ(queue.popMessage(d, soon), w6::mq::InboundQueue::Wait::Closed);
}

TEST(InboundQueue, ADeliveryPutBackComesBeforeTheRestOfItsBatch)
{
    // Ample room, because one thread does both the pushing and the popping and would block itself
    // on a full queue.
    w6::mq::InboundQueue queue(w6::mq::ConnectSettings::kDefaultQueueBytes);
    // A function, so that each pop gets a new deadline; the loop below ends only when one runs
    // out.
    auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(10); };
    for (uint32_t code : {1u, 2u, 3u})
        queue.pushMessage(w6::mq::Delivery{nullptr, 1, 0, code});
    w6::mq::Delivery d;
    ASSERT_EQ(queue.popMessage(d, soon()), w6::mq::InboundQueue::Wait::Message);
    // Popping 1 may already have moved 2 and 3 into the consumer's batch, so the returned 1 must
    // go ahead of that batch, not just ahead of the queue.
    queue.putBack(d);
    EXPECT_TRUE(queue.ready());
    std::vector<uint32_t> codes;
    while (queue.popMessage(d, soon()) == w6::mq::InboundQueue::Wait::Message)
        codes.push_back(d.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, 2, 3}));
    // The target that closes takes what was put back with it.
    queue.putBack(d);
    queue.discardTarget(1);
    // Nothing, not Closed: discarding a target leaves the queue open.
    EXPECT_EQ(queue.popMessage(d, soon()), w6::mq::InboundQueue::Wait::Nothing);
}

TEST(PendingReplies, EachSendFinishesOnce)
{
    w6::mq::PendingReplies pending;
    // The time is handed in, so expiry is tested without sleeping.
    auto now = std::chrono::steady_clock::now();
    uint64_t early = pending.add(nullptr, nullptr, now);
    uint64_t late = pending.add(nullptr, nullptr, now + std::chrono::hours(1));
    w6::mq::PendingReplies::Entry entry;
    // A deadline equal to the given time has already expired. Each call takes one entry, and the
    // second finds none because the other is an hour away.
    EXPECT_TRUE(pending.takeExpired(now, entry));
    EXPECT_FALSE(pending.takeExpired(now, entry));
    // A reply that comes after its time-out finds no entry, which keeps the sender from being told
    // twice.
    EXPECT_FALSE(pending.take(early, entry)); // its time-out was told
    EXPECT_TRUE(pending.take(late, entry));
    EXPECT_FALSE(pending.take(late, entry));
    EXPECT_EQ(pending.size(), 0u);
}

TEST(ServiceBodies, PackedAndRawFormsOfAMessage)
{
    w6::Scheme scheme = w6::feed::orderServiceScheme();
    const w6::SchemeTable &reply = *scheme.findTable("AddOrderReply"); // code i4, orderId i8, message c40
    std::vector<uint8_t> data;
    w6::feed::BodyForm form;
    // code 5, orderId 9, message "ok": 4 + 8 + (4 + 3) bytes
    std::vector<uint8_t> packed = {5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'o', 'k', 0};
    ASSERT_TRUE(w6::feed::decodeBody(reply, packed.data(), packed.size(), data, form));
    EXPECT_EQ(form, w6::feed::BodyForm::Packed);
    // The form found by decoding is passed back in, so an answer can use the form its request had.
    EXPECT_EQ(w6::feed::encodeBody(reply, data, form), packed);
    // The text length still says 3 but only 2 bytes follow it.
    std::vector<uint8_t> cut(packed.begin(), packed.end() - 1);
    EXPECT_FALSE(w6::feed::decodeBody(reply, cut.data(), cut.size(), data, form));
    std::vector<uint8_t> tooLong = packed;
    // Byte 12 is the lowest byte of the text length, right after the 4 of code and the 8 of
    // orderId.
    tooLong[12] = 200; // a text length past the body
    EXPECT_FALSE(w6::feed::decodeBody(reply, tooLong.data(), tooLong.size(), data, form));
    // Nothing in the decode call announces the form; decodeBody has to recognise a raw body by
    // itself.
    std::vector<uint8_t> raw = w6::feed::encodeBody(reply, data, w6::feed::BodyForm::Raw);
    ASSERT_TRUE(w6::feed::decodeBody(reply, raw.data(), raw.size(), data, form));
    EXPECT_EQ(form, w6::feed::BodyForm::Raw);
}

} // namespace
