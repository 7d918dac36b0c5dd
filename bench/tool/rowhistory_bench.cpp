// The live path with and without the row history, side by side: 100,000
// rows updated in random order, 1,000,000 updates an iteration, each update
// changing the quantity and the revision.  The history's run also shows its
// cap: after the ring filled in the first iteration, four more iterations
// (4,000,000 versions more) must not grow the resident memory or the
// history's bytes beyond the table's budget.
#include "rowhistory/rowhistory.h"
#include "support/resident_memory.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace glintor;

constexpr size_t kRows = 100'000;
constexpr size_t kUpdates = 1'000'000;
constexpr uint32_t kSize = 48;

// replID, replRev, replAct, a ten-character text, a quantity.
TTableLayout orders()
{
    struct F {
        const char *type;
        uint32_t size, offset;
    };
    const F fields[] = {{"i8", 8, 0}, {"i8", 8, 8}, {"i8", 8, 16}, {"c10", 11, 24}, {"i4", 4, 40}};
    TTableLayout layout;
    for (uint32_t i = 0; i < 5; ++i) {
        TFieldExtractor e;
        e.Index = i;
        e.FieldType = fields[i].type;
        e.Size = fields[i].size;
        e.Offset = fields[i].offset;
        layout.Fields.push_back(e);
    }
    layout.DataSize = kSize;
    layout.ActOffset = 16;
    layout.Key = std::vector<TKeyField>{{"i8", 8, 0}};
    layout.Revision = TKeyField{"i8", 8, 8};
    return layout;
}

struct Feed {
    Feed()
    {
        list.Configure(orders());
        std::mt19937_64 random(7);
        for (size_t i = 0; i < kUpdates; ++i)
            order.push_back(static_cast<int64_t>(random() % kRows));
        for (int64_t id = 0; id < static_cast<int64_t>(kRows); ++id)
            apply(id, 1, nullptr);
    }
    void apply(int64_t id, int32_t qty, TRowHistory *history)
    {
        std::array<uint8_t, kSize> r{};
        ++revision;
        std::memcpy(r.data(), &id, 8);
        std::memcpy(r.data() + 8, &revision, 8);
        std::memcpy(r.data() + 40, &qty, 4);
        const uint8_t *row = list.Put(r.data(), r.size(), {});
        if (history)
            history->Note(list, row, r.data(), r.size(), TRowHistory::Clock::time_point{});
    }
    TDataList list;
    std::vector<int64_t> order;
    int64_t revision = 0;
};

void run(benchmark::State &state, bool withHistory)
{
    Feed feed;
    TRowHistory history;
    history.Configure(orders());
    double filled = 0;
    int32_t qty = 2;
    for (auto _ : state) {
        for (int64_t id : feed.order)
            feed.apply(id, qty, withHistory ? &history : nullptr);
        ++qty;
        if (filled == 0)
            filled = morva::bench::residentMegabytes();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUpdates));
    if (!withHistory)
        return;
    const double growth = morva::bench::residentMegabytes() - filled;
    state.counters["versions"] = static_cast<double>(history.Count());
    state.counters["history_MiB"] = static_cast<double>(history.Bytes()) / (1 << 20);
    state.counters["budget_MiB"] = static_cast<double>(history.Budget()) / (1 << 20);
    state.counters["rss_growth_MiB"] = growth;
    if (history.Bytes() > history.Budget() || growth > static_cast<double>(history.Budget()) / (1 << 20))
        state.SkipWithError("the row history grew beyond its budget");
}

void BM_UpdatesWithoutHistory(benchmark::State &state) { run(state, false); }
void BM_UpdatesWithHistory(benchmark::State &state) { run(state, true); }
BENCHMARK(BM_UpdatesWithoutHistory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdatesWithHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
