// A random schedule against the demo market and its clients: market events
// written and replaced fast, book refreshes, clearings of deleted records,
// life-number resets, router restarts, and listeners that open, close and
// resume (the same object, a new object, or another process).  At the end
// every client's tables equal what the stream holds, read directly with
// libnats, and no client saw a record twice or out of stream order; the
// order books equal the snapshot's live orders.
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

#include "client_tables.h"
#include "feed/demo_market.h"
#include "feed/demo_schemes.h"

namespace repl_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Resume { SameObject, NewObject, NewProcess };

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
    // Order books: the book after the log began (order id -> revision).
    Rows book;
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

    static int64_t fieldOf(const mv_scheme_desc_t *scheme, const Received &r, const char *name)
    {
        const mv_message_desc_t *message = scheme != nullptr ? scheme->messages : nullptr;
        for (size_t i = 0; i < r.index && message != nullptr; ++i)
            message = message->next;
        for (const mv_field_desc_t *f = message != nullptr ? message->fields : nullptr; f != nullptr; f = f->next) {
            if (std::strcmp(f->name, name) != 0)
                continue;
            int64_t value = 0;
            if (f->offset + f->size <= r.data.size() && f->size <= sizeof value)
                std::memcpy(&value, r.data.data() + f->offset, f->size);
            return value;
        }
        ADD_FAILURE() << "no field " << name;
        return 0;
    }

    // The log after the snapshot: its entries change the snapshot's orders.
    void applyLog(Slot &slot, const mv_scheme_desc_t *scheme, const Received &r)
    {
        if (slot.lastLog == 0)
            slot.book = slot.tables.table(0);
        if (r.rev <= slot.lastLog)
            ++slot.logDisorder;
        slot.lastLog = r.rev;
        int64_t id = fieldOf(scheme, r, "orderId");
        if ((fieldOf(scheme, r, "action") & 0xFF) == 2)
            slot.book.erase(id);
        else
            slot.book[id] = r.rev;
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
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            Received r;
            char table[64];
            char text[900] = {};
            long long rev = 0;
            long long id = 0;
            long long act = 0;
            unsigned index = 0;
            if (std::sscanf(line, "rev %63s %lld %u %lld %lld", table, &rev, &index, &id, &act) == 5) {
                r.type = MV_MSG_REPLDATA;
                r.name = table;
                r.index = index;
                r.rev = rev;
                int64_t fields[3] = {id, rev, act};
                r.data.resize(sizeof fields);
                std::memcpy(r.data.data(), fields, sizeof fields);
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

    // The first row where a client and its stream differ.
    static std::string difference(const Rows &held, const Rows &wanted)
    {
        auto revisionIn = [](const Rows &rows, int64_t id) {
            auto it = rows.find(id);
            return it == rows.end() ? std::string("none") : std::to_string(it->second);
        };
        for (const Rows *side : {&held, &wanted}) {
            for (const auto &[id, revision] : *side) {
                if (revisionIn(held, id) != revisionIn(wanted, id))
                    return "; first difference: row " + std::to_string(id) + " at revision " + revisionIn(held, id) +
                           " in the client, " + revisionIn(wanted, id) + " in the stream";
            }
        }
        return "";
    }

    // Whether every client holds what its stream holds.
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
        for (Slot &slot : slots_) {
            absorb(slot);
            if (slot.orderBook) {
                Rows ids;
                for (const auto &[id, rev] : truth[w6::feed::kBookStream][0])
                    ids[id] = 0;
                Rows book;
                for (const auto &[id, rev] : slot.lastLog != 0 ? slot.book : slot.tables.table(0))
                    book[id] = 0;
                if (book != ids) {
                    why = slot.url + ": " + std::to_string(book.size()) + " orders in the book, " +
                          std::to_string(ids.size()) + " in the snapshot";
                    return false;
                }
                continue;
            }
            for (uint32_t table = 0; table < 2; ++table) {
                const Rows &held = slot.tables.table(table);
                const Rows &wanted = truth[slot.stream][table];
                if (held != wanted) {
                    why = slot.url + " table " + std::to_string(table) + ": " + std::to_string(held.size()) +
                          " rows, the stream has " + std::to_string(wanted.size()) + difference(held, wanted);
                    return false;
                }
            }
        }
        return true;
    }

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
    while (Clock::now() < end && !HasFatalFailure()) {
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
    ASSERT_FALSE(HasFatalFailure());

    // Every client open again, the book refreshed, and time to catch up.
    for (Slot &slot : slots_) {
        if (!slot.open)
            resumeSlot(slot, Resume::SameObject);
    }
    retry([&] { return market_->refreshBook(); });
    std::string why;
    // Reading the streams takes a while: the clients pump in between.
    bool done = false;
    for (Clock::time_point deadline = Clock::now() + 120s; !done && Clock::now() < deadline;) {
        pumpFor(250ms);
        done = settled(why);
    }
    for (const auto &[what, count] : counts)
        std::printf("  %s: %zu\n", what.c_str(), count);
    EXPECT_TRUE(done) << why << " (seed " << seed << ")";
    for (Slot &slot : slots_) {
        SCOPED_TRACE(slot.url);
        EXPECT_EQ(slot.tables.disorder(), 0u) << "records repeated or out of order (seed " << seed << ")";
        EXPECT_EQ(slot.logDisorder, 0u) << "log records repeated or out of order (seed " << seed << ")";
    }
}

} // namespace
} // namespace repl_test
