// The record list against std::map on the same random keys: one table of
// 1,000,000 rows filled by Put, then 1,000,000 updates of existing keys.
// The fill also reports the heap bytes the list takes per row.
#include "glintortable/datalist.h"
#include "tablefixture.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <malloc.h>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace glintor;
using glintor::testing::describe;
using glintor::testing::KeyKind;

constexpr size_t kRows = 1'000'000;
// The layout of the record-list tests' table (tests/tool/tablefixture.h).
constexpr uint32_t kRecordSize = sizeof(glintor::testing::TestRecord);
using Record = std::array<uint8_t, kRecordSize>;

// Distinct random 64-bit keys, the same for every benchmark in the run.
const std::vector<int64_t> &keys()
{
    static const std::vector<int64_t> k = [] {
        std::mt19937_64 random(20240517);
        std::vector<int64_t> out(kRows);
        for (int64_t &key : out)
            key = static_cast<int64_t>(random() >> 1);
        return out;
    }();
    return k;
}

Record makeRecord(int64_t key, int32_t qty)
{
    Record r{};
    std::memcpy(r.data(), &key, sizeof key);
    std::memcpy(r.data() + 36, &qty, sizeof qty);
    return r;
}

size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_DataListInsertRandomKeys(benchmark::State &state)
{
    for (auto _ : state) {
        const size_t before = heapBytes();
        TDataList list;
        describe(list, KeyKind::ById, false);
        for (int64_t key : keys()) {
            const Record r = makeRecord(key, 1);
            list.Put(r.data(), r.size(), {});
        }
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();
        state.counters["heap_bytes_per_row"] =
            static_cast<double>(heapBytes() - before) / static_cast<double>(list.Count());
        list.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_DataListInsertRandomKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdMapInsertRandomKeys(benchmark::State &state)
{
    for (auto _ : state) {
        std::map<int64_t, Record> map;
        for (int64_t key : keys())
            map.emplace(key, makeRecord(key, 1));
        benchmark::DoNotOptimize(map.size());
        state.PauseTiming();
        map.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_StdMapInsertRandomKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataListUpdateExistingKeys(benchmark::State &state)
{
    TDataList list;
    describe(list, KeyKind::ById, false);
    for (int64_t key : keys()) {
        const Record r = makeRecord(key, 1);
        list.Put(r.data(), r.size(), {});
    }
    std::vector<int64_t> order = keys();
    std::shuffle(order.begin(), order.end(), std::mt19937_64(1));
    const std::vector<uint8_t> flags{0, 0, 0, 2, 0}; // the usual delta: isin undefined
    int32_t qty = 2;
    for (auto _ : state) {
        for (int64_t key : order) {
            const Record r = makeRecord(key, qty);
            list.Put(r.data(), r.size(), NullFlags(flags));
        }
        ++qty;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_DataListUpdateExistingKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StdMapUpdateExistingKeys(benchmark::State &state)
{
    std::map<int64_t, Record> map;
    for (int64_t key : keys())
        map.emplace(key, makeRecord(key, 1));
    std::vector<int64_t> order = keys();
    std::shuffle(order.begin(), order.end(), std::mt19937_64(1));
    int32_t qty = 2;
    for (auto _ : state) {
        for (int64_t key : order)
            map.find(key)->second = makeRecord(key, qty);
        ++qty;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_StdMapUpdateExistingKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
