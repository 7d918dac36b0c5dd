// The demo market while the router refuses its writes for a moment: every
// market event still lands in each of its streams, once and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "feed/demo_market.h"
#include "feed/demo_schemes.h"
#include "router_fixture.h"

namespace router_test {
namespace {

using namespace std::chrono_literals;

enum class Outage { StreamRefuses, RouterRestarts };

struct OutageCase {
    const char *name;
    Outage outage;
    const char *stream; // the stream that refuses
};

class FeedRefusalTest : public RouterTest, public ::testing::WithParamInterface<OutageCase> {
protected:
    // Points the stream at other subjects (no stream takes its records:
    // "no responders"), or back at its own.
    void moveSubjects(const char *stream, const std::string &subjects)
    {
        jsStreamInfo *info = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        ASSERT_EQ(js_GetStreamInfo(&info, session_.jetStream(), stream, nullptr, &jerr), NATS_OK);
        const char *list[] = {subjects.c_str()};
        const char **own = info->Config->Subjects;
        int ownCount = info->Config->SubjectsLen;
        info->Config->Subjects = list;
        info->Config->SubjectsLen = 1;
        jsStreamInfo *updated = nullptr;
        natsStatus s = js_UpdateStream(&updated, session_.jetStream(), info->Config, nullptr, &jerr);
        info->Config->Subjects = own; // libnats frees its own list, not ours
        info->Config->SubjectsLen = ownCount;
        jsStreamInfo_Destroy(updated);
        jsStreamInfo_Destroy(info);
        ASSERT_EQ(s, NATS_OK) << jerr;
    }

    // The ids (the first 8 data bytes) of the records of `table` in the
    // stream, in stream order, read directly.
    std::vector<int64_t> recordIds(const char *stream, uint32_t table)
    {
        jsStreamInfo *info = nullptr;
        jsErrCode jerr = static_cast<jsErrCode>(0);
        EXPECT_EQ(js_GetStreamInfo(&info, session_.jetStream(), stream, nullptr, &jerr), NATS_OK);
        if (info == nullptr)
            return {};
        uint64_t first = info->State.FirstSeq, last = info->State.LastSeq;
        jsStreamInfo_Destroy(info);
        std::string prefix = w6::repl::recordSubject(stream, table, 0);
        prefix.resize(prefix.size() - 1);
        std::vector<int64_t> ids;
        jsDirectGetMsgOptions get;
        for (uint64_t seq = first; seq <= last; ++seq) {
            natsMsg *msg = nullptr;
            jsDirectGetMsgOptions_Init(&get);
            get.Sequence = seq;
            if (js_DirectGetMsg(&msg, session_.jetStream(), stream, nullptr, &get) != NATS_OK)
                continue; // replaced by a later version, or purged
            if (std::strncmp(natsMsg_GetSubject(msg), prefix.c_str(), prefix.size()) == 0) {
                int64_t id = 0;
                std::memcpy(&id, natsMsg_GetData(msg), sizeof id);
                ids.push_back(id);
            }
            natsMsg_Destroy(msg);
        }
        return ids;
    }
};

TEST_P(FeedRefusalTest, EveryEventLandsInEveryStreamOnceAndInOrder)
{
    const OutageCase &c = GetParam();
    w6::feed::DemoMarket market(session_.connection(), session_.jetStream());
    ASSERT_EQ(market.setUp(0), W6ERR_OK);
    ASSERT_EQ(market.open(), W6ERR_OK);

    // The market runs on a thread of its own; the outage comes from the
    // test's thread (a server started on another thread dies with it).
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> steps{0};
    std::thread feed([&] {
        while (!stop) {
            uint32_t code = market.step();
            if (code != W6ERR_OK && code != W6ERR_MQ_TIMEOUT) {
                ADD_FAILURE() << "step refused: " << std::hex << code;
                return;
            }
            ++steps;
            std::this_thread::sleep_for(1ms);
        }
    });
    std::this_thread::sleep_for(150ms);
    uint64_t stepsBefore = steps;
    if (c.outage == Outage::StreamRefuses) {
        moveSubjects(c.stream, "elsewhere.>");
        // The router does refuse a record of that stream now.
        jsErrCode jerr = static_cast<jsErrCode>(0);
        std::string subject = w6::repl::recordSubject(c.stream, 0, 1);
        EXPECT_EQ(js_Publish(nullptr, session_.jetStream(), subject.c_str(), "x", 1, nullptr, &jerr),
                  NATS_NO_RESPONDERS);
        std::this_thread::sleep_for(300ms);
        moveSubjects(c.stream, w6::repl::streamPrefix(c.stream) + ".>");
    } else {
        server_.kill();
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(server_.start()) << server_.logText();
    }
    uint64_t stepsAfter = steps;
    std::this_thread::sleep_for(1s);
    stop = true;
    feed.join();
    ASSERT_GT(stepsAfter, stepsBefore) << "no event fell into the outage";
    ASSERT_EQ(market.flush(60000), W6ERR_OK);

    // Log entries and deals are never replaced: each has its own record,
    // numbered one after the other as the events came.
    for (auto [stream, table] : {std::pair{w6::feed::kLogStream, 0u}, std::pair{w6::feed::kTradesStream, 1u}}) {
        std::vector<int64_t> ids = recordIds(stream, table);
        ASSERT_FALSE(ids.empty()) << stream;
        for (size_t i = 1; i < ids.size(); ++i)
            ASSERT_EQ(ids[i], ids[i - 1] + 1) << stream << " at " << i << " of " << ids.size();
    }
    // Every order ever placed is there in some version (a removed one as
    // deleted: nothing was cleared).
    std::vector<int64_t> orders = recordIds(w6::feed::kTradesStream, 0);
    std::sort(orders.begin(), orders.end());
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(orders.back() - orders.front() + 1, static_cast<int64_t>(orders.size())) << "orders missing";
}

INSTANTIATE_TEST_SUITE_P(Outages, FeedRefusalTest,
                         ::testing::Values(OutageCase{"LogRefuses", Outage::StreamRefuses, w6::feed::kLogStream},
                                           OutageCase{"TradesRefuse", Outage::StreamRefuses, w6::feed::kTradesStream},
                                           OutageCase{"RouterRestarts", Outage::RouterRestarts, ""}),
                         [](const ::testing::TestParamInfo<OutageCase> &info) { return info.param.name; });

} // namespace
} // namespace router_test
