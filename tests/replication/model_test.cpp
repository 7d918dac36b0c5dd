// A random schedule against the demo market and its clients: market events
// written and replaced fast, book refreshes, clearings of deleted records,
// life-number resets, router restarts, and listeners that open, close and
// resume (the same object, a new object, or another process).  Before every
// life-number reset (which empties the clients' tables and would hide stale
// rows) and at the end, every client's tables equal, byte for byte with
// their indicator bytes, what the stream holds, read directly with libnats;
// no client saw a record twice or out of stream order; the order books hold
// the snapshot's live orders with their instrument, side, price and
// quantity.
//
//   MORVA_MODEL_SECONDS  how long the schedule runs (default 60)
//   MORVA_MODEL_SEED     the seed (default: a random one); printed either way
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "client_tables.h"
#include "feed/demo_market.h"
#include "feed/demo_schemes.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Resume { SameObject, NewObject, NewProcess };

// Order id -> what an order book shows of the order.
using Book = std::map<int64_t, std::string>;

uint64_t envNumber(const char *name, uint64_t fallback)
{
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// One client: a listener that comes and goes, and the tables it holds.
struct Slot {
    std::string url;
    std::string stream;  // the stream read, for the plain listeners
    bool orderBook = false;
    mv_listener_t *listener = nullptr;
    std::unique_ptr<Inbox> inbox;
    size_t applied = 0; // messages of the inbox applied to the tables
    ClientTables tables;
    std::string state;  // resume state of the last close
    bool open = false;
    // Order books: the book after the log began.
    Book book;
    int64_t lastLog = 0;
    size_t logDisorder = 0;
};

class ModelTest : public MarketTest {
protected:
    void SetUp() override
    {
        MarketTest::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_EQ(market_->refreshBook(), W6ERR_OK);
        }
    }

    // A market operation, tried again while the router is coming back.
    void retry(const std::function<uint32_t()> &operation)
    {
        uint32_t code = W6ERR_OK;
        bool done = morva::test::waitUntil([&] { return (code = operation()) == W6ERR_OK; }, 60s);
        ASSERT_TRUE(done) << "market operation failed: 0x" << std::hex << code;
    }

    // Applies what the slot's inbox received since the last call.
    void absorb(Slot &slot)
    {
        if (!slot.inbox)
            return;
        const mv_scheme_desc_t *scheme = nullptr;
        if (slot.orderBook && slot.listener != nullptr)
            mv_lsn_getscheme(slot.listener, &scheme);
        for (; slot.applied < slot.inbox->got.size(); ++slot.applied) {
            const Received &r = slot.inbox->got[slot.applied];
            if (!slot.orderBook) {
                slot.tables.apply(r);
                continue;
            }
            if (r.type == MV_MSG_REPLDATA && r.name == "orders_log")
                applyLog(slot, scheme, r);
            else
                slot.tables.apply(r);
        }
    }

    // The bytes of field `name` of message `index` in `data`.
    static std::string fieldBytes(const mv_scheme_desc_t *scheme, size_t index, const std::vector<uint8_t> &data,
                                  const char *name)
    {
        const mv_message_desc_t *message = scheme != nullptr ? scheme->messages : nullptr;
        for (size_t i = 0; i < index && message != nullptr; ++i)
            message = message->next;
        for (const mv_field_desc_t *f = message != nullptr ? message->fields : nullptr; f != nullptr; f = f->next) {
            if (std::strcmp(f->name, name) != 0)
                continue;
            if (f->offset + f->size > data.size())
                break;
            return std::string(reinterpret_cast<const char *>(data.data()) + f->offset, f->size);
        }
        ADD_FAILURE() << "no field " << name << " in message " << index;
        return "";
    }

    static int64_t fieldOf(const mv_scheme_desc_t *scheme, const Received &r, const char *name)
    {
        std::string bytes = fieldBytes(scheme, r.index, r.data, name);
        int64_t value = 0;
        std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
        return value;
    }

    // What a book shows of an order, from a snapshot row or a log entry
    // alike: the moment differs between the two, these fields may not.
    static std::string orderContent(const mv_scheme_desc_t *scheme, size_t index, const std::vector<uint8_t> &data)
    {
        std::string content;
        for (const char *name : {"isin", "side", "price", "qty"})
            content += fieldBytes(scheme, index, data, name);
        return content;
    }

    static Book bookOf(const mv_scheme_desc_t *scheme, const Rows &snapshot)
    {
        Book book;
        for (const auto &[id, row] : snapshot)
            book[id] = orderContent(scheme, 0, row.bytes);
        return book;
    }

    // The log after the snapshot: its entries change the snapshot's orders.
    void applyLog(Slot &slot, const mv_scheme_desc_t *scheme, const Received &r)
    {
        if (slot.lastLog == 0)
            slot.book = bookOf(scheme, slot.tables.table(0));
        if (r.rev <= slot.lastLog)
            ++slot.logDisorder;
        slot.lastLog = r.rev;
        int64_t id = fieldOf(scheme, r, "orderId");
        if ((fieldOf(scheme, r, "action") & 0xFF) == 2)
            slot.book.erase(id);
        else
            slot.book[id] = orderContent(scheme, r.index, r.data);
    }

    void openSlot(Slot &slot, const std::string &settings)
    {
        if (slot.listener == nullptr) {
            slot.inbox = std::make_unique<Inbox>();
            slot.applied = 0;
            slot.listener = listen(slot.url, *slot.inbox);
            ASSERT_NE(slot.listener, nullptr);
        }
        if (slot.orderBook) {
            // An order book starts again from the whole snapshot.
            slot.tables = ClientTables();
            slot.book.clear();
            slot.lastLog = 0;
        }
        ASSERT_EQ(mv_lsn_open(slot.listener, settings.empty() ? nullptr : settings.c_str()), MV_ERR_OK)
            << slot.url << " " << settings;
        slot.open = true;
    }

    void closeSlot(Slot &slot)
    {
        ASSERT_EQ(mv_lsn_close(slot.listener), MV_ERR_OK);
        absorb(slot);
        slot.state = slot.inbox->state();
        slot.open = false;
    }

    void dropListener(Slot &slot)
    {
        absorb(slot);
        destroy(slot.listener);
        slot.inbox.reset();
        slot.applied = 0;
    }

    // Resumes the slot in another process until it is caught up there, then
    // takes its records and state back.
    void resumeInChild(Slot &slot)
    {
        std::string command = std::string(RESUME_CHILD) + " " + std::to_string(server_.port()) + " '" + slot.url +
                              "' 'replstate=" + slot.state + "' 0 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[8192];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            Received r;
            char table[64];
            char text[900] = {};
            char data[4096] = {};
            char nulls[1024] = {};
            long long rev = 0;
            unsigned index = 0;
            if (std::sscanf(line, "rev %63s %lld %u %4095s %1023s", table, &rev, &index, data, nulls) == 5) {
                r.type = MV_MSG_REPLDATA;
                r.name = table;
                r.index = index;
                r.rev = rev;
                r.data = fromHex(data);
                r.nulls = fromHex(nulls);
            } else if (std::sscanf(line, "cleared %u %lld", &index, &rev) == 2) {
                r.type = MV_MSG_REPL_CLEARDELETED;
                r.data.resize(16);
                std::memcpy(r.data.data(), &index, sizeof index);
                std::memcpy(r.data.data() + 8, &rev, sizeof rev);
            } else if (std::sscanf(line, "life %u", &index) == 1) {
                r.type = MV_MSG_REPL_LIFENUM;
            } else if (std::sscanf(line, "state %899s", text) == 1) {
                slot.state = text;
                continue;
            } else {
                continue;
            }
            slot.tables.apply(r);
        }
        EXPECT_EQ(pclose(pipe), 0) << "the child did not catch up";
    }

    // The child's hexadecimal bytes ("-": none).
    static std::vector<uint8_t> fromHex(const std::string &text)
    {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; text != "-" && i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        return bytes;
    }

    void resumeSlot(Slot &slot, Resume how)
    {
        if (slot.orderBook) {
            openSlot(slot, "");
            return;
        }
        if (how == Resume::NewProcess && !slot.state.empty()) {
            resumeInChild(slot);
            how = Resume::NewObject;
        }
        if (how == Resume::NewObject && slot.listener != nullptr)
            dropListener(slot);
        openSlot(slot, slot.state.empty() ? "" : "replstate=" + slot.state);
    }

    void restartRouter()
    {
        // An order book is closed by its client: it starts again after.
        std::vector<Slot *> reopen;
        for (Slot &slot : slots_) {
            if (slot.orderBook && slot.open) {
                closeSlot(slot);
                reopen.push_back(&slot);
            }
        }
        server_.kill();
        ASSERT_TRUE(morva::test::waitUntil([&] { return mv_conn_process(conn_, 20, 0) == MV_ERR_INTERNAL; }));
        // Closing the connection closes the listeners, which hand out their
        // state, once the client looks at the connection's state.
        ASSERT_EQ(mv_conn_close(conn_), MV_ERR_OK);
        uint32_t state = 0;
        ASSERT_EQ(mv_conn_getstate(conn_, &state), MV_ERR_OK);
        ASSERT_EQ(state, MV_STATE_CLOSED);
        for (Slot &slot : slots_) {
            if (!slot.open)
                continue;
            absorb(slot);
            ASSERT_EQ(slot.inbox->got.back().type, MV_MSG_CLOSE) << slot.url;
            slot.state = slot.inbox->state();
            slot.open = false;
            reopen.push_back(&slot);
        }
        ASSERT_TRUE(server_.start()) << server_.logText();
        ASSERT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
        ASSERT_TRUE(pumpUntil([&] { return connectionActive(); }, 30s));
        retry([&] { return market_->refreshBook(); });
        for (Slot *slot : reopen)
            resumeSlot(*slot, Resume::SameObject);
    }

    // Whether every client holds what its stream holds; `why` names every
    // client that does not, and how.
    bool settled(std::string &why)
    {
        std::map<std::string, std::array<Rows, 2>> truth;
        for (const char *stream : {w6::feed::kTradesStream, w6::feed::kBookStream}) {
            for (uint32_t table = 0; table < 2; ++table) {
                if (!streamRows(session_.jetStream(), stream, table, truth[stream][table])) {
                    why = std::string("cannot read ") + stream;
                    return false;
                }
            }
        }
        std::ostringstream differences;
        for (Slot &slot : slots_) {
            absorb(slot);
            if (slot.orderBook) {
                const mv_scheme_desc_t *scheme = nullptr;
                if (slot.listener == nullptr || mv_lsn_getscheme(slot.listener, &scheme) != MV_ERR_OK) {
                    differences << "\n  " << slot.url << ": no scheme";
                    continue;
                }
                Book wanted = bookOf(scheme, truth[w6::feed::kBookStream][0]);
                Book held = slot.lastLog != 0 ? slot.book : bookOf(scheme, slot.tables.table(0));
                if (held != wanted)
                    differences << "\n  " << slot.url << ": " << held.size() << " orders in the book, "
                                << wanted.size() << " in the snapshot; " << bookDifference(held, wanted);
                continue;
            }
            for (uint32_t table = 0; table < 2; ++table) {
                const Rows &held = slot.tables.table(table);
                const Rows &wanted = truth[slot.stream][table];
                if (held != wanted)
                    differences << "\n  " << slot.url << " table " << table << ": " << held.size()
                                << " rows, the stream has " << wanted.size() << "; " << rowsDifference(held, wanted);
            }
        }
        why = differences.str();
        return why.empty();
    }

    static std::string bookDifference(const Book &held, const Book &wanted)
    {
        for (const auto &[id, content] : wanted) {
            auto it = held.find(id);
            if (it == held.end())
                return "order " + std::to_string(id) + " missing in the book";
            if (it->second != content)
                return "order " + std::to_string(id) + " shown with another instrument, side, price or quantity";
        }
        for (const auto &[id, content] : held) {
            if (!wanted.contains(id))
                return "order " + std::to_string(id) + " in the book, not live in the snapshot";
        }
        return "";
    }

    // Every client open and caught up with its stream, the book refreshed
    // first; a failure names every client that is not.
    void expectSettled(const char *when, uint64_t seed)
    {
        for (Slot &slot : slots_) {
            if (!slot.open)
                resumeSlot(slot, Resume::SameObject);
        }
        retry([&] { return market_->refreshBook(); });
        retry([&] { return market_->flush(); });
        std::string why;
        // Reading the streams takes a while: the clients pump in between.
        bool done = false;
        for (Clock::time_point deadline = Clock::now() + 120s; !done && Clock::now() < deadline;) {
            pumpFor(250ms);
            done = settled(why);
        }
        ++checks_;
        EXPECT_TRUE(done) << when << ", clients that differ from their stream:" << why << "\n(seed " << seed << ")";
    }

    size_t checks_ = 0;
    std::vector<Slot> slots_;
};

TEST_F(ModelTest, RandomScheduleLeavesEveryClientWithWhatTheStreamHolds)
{
    uint64_t seconds = envNumber("MORVA_MODEL_SECONDS", 60);
    uint64_t seed = envNumber("MORVA_MODEL_SEED", std::random_device{}());
    std::printf("model seed: %llu, %llu s (MORVA_MODEL_SEED=%llu to run it again)\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seconds),
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    std::mt19937_64 random(seed);
    auto roll = [&](uint64_t below) { return static_cast<size_t>(random() % below); };

    const std::string trades = std::string("w6repl://") + w6::feed::kTradesStream;
    const std::string book = std::string("w6repl://") + w6::feed::kBookStream;
    slots_.resize(6);
    for (size_t i = 0; i < 4; ++i) {
        slots_[i].url = trades + ";name=trades" + std::to_string(i);
        slots_[i].stream = w6::feed::kTradesStream;
    }
    slots_[4].url = book;
    slots_[4].stream = w6::feed::kBookStream;
    slots_[5].url = std::string("w6ordbook://DEMO_ORDLOG;snapshot=") + w6::feed::kBookStream;
    slots_[5].orderBook = true;

    uint32_t life = market_->lifeNumber();
    std::map<std::string, size_t> counts;
    Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && !HasFailure()) {
        size_t pick = roll(100);
        Slot &slot = slots_[roll(slots_.size())];
        if (pick < 35) {
            ++counts["writes"];
            size_t events = 1 + roll(300);
            for (size_t i = 0; i < events; ++i)
                retry([&] { return market_->step(); });
        } else if (pick < 50) {
            ++counts["book refreshes"];
            retry([&] { return market_->refreshBook(); });
        } else if (pick < 58) {
            ++counts["clearings"];
            retry([&] { return market_->clearDeleted(); });
        } else if (pick < 60) {
            ++counts["life resets"];
            // The reset empties every client: what they hold is checked first.
            expectSettled("before a life-number reset", seed);
            ++life;
            retry([&] { return market_->setUp(life); });
            retry([&] { return market_->open(); });
            retry([&] { return market_->refreshBook(); });
            // An order book drops life-number messages: its client opens it again.
            if (slots_[5].open)
                closeSlot(slots_[5]);
        } else if (pick < 61) {
            ++counts["router restarts"];
            restartRouter();
        } else if (pick < 75) {
            if (slot.open) {
                ++counts["closes"];
                closeSlot(slot);
            } else {
                auto how = static_cast<Resume>(roll(3));
                ++counts[how == Resume::SameObject  ? "resumes (same object)"
                         : how == Resume::NewObject ? "resumes (new object)"
                                                    : "resumes (new process)"];
                resumeSlot(slot, how);
            }
        } else {
            ++counts["pumps"];
            pumpFor(std::chrono::milliseconds(10 + roll(300)));
        }
        pumpFor(std::chrono::milliseconds(roll(30)));
    }
    ASSERT_FALSE(HasFailure());

    expectSettled("at the end", seed);
    for (const auto &[what, count] : counts)
        std::printf("  %s: %zu\n", what.c_str(), count);
    std::printf("  checks of every client against the streams: %zu\n", checks_);
    for (Slot &slot : slots_) {
        SCOPED_TRACE(slot.url);
        EXPECT_EQ(slot.tables.disorder(), 0u) << "records repeated or out of order (seed " << seed << ")";
        EXPECT_EQ(slot.logDisorder, 0u) << "log records repeated or out of order (seed " << seed << ")";
    }
}

} // namespace
} // namespace repl_test
