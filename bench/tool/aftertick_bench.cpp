// One timer tick of a shown table of 1,000,000 rows receiving 10,000
// updates a second (100 per 10 ms tick), on the offscreen platform: the
// stream view's AfterStep with the repaint it causes, and the whole tick
// with the updates applied.  Then the same table under a filter and a sort
// receiving 50,000 updates a second (500 per tick) that move rows in and
// out of the filter and across the sort order; applying a new filter; and
// a full sort, which is what a tick would cost if the view sorted again.
// Reports the median time of a tick.
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/filterbar.h"
#include "glintortable/tableform.h"
#include "offscreenapp.h"

#include <morva.h>

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <time.h>

namespace {

using namespace glintor;

constexpr size_t kRows = 1'000'000;
constexpr int kUpdatesPerTick = 100;
constexpr int kBusyUpdatesPerTick = 500;

// replID i8, replRev i8, replAct i8, isin c10, qty i4, keyed by replID.
struct Scheme {
    Scheme()
    {
        const char *names[] = {"replID", "replRev", "replAct", "isin", "qty"};
        const char *types[] = {"i8", "i8", "i8", "c10", "i4"};
        const uint32_t sizes[] = {8, 8, 8, 11, 4}, offsets[] = {0, 8, 16, 24, 36};
        for (int i = 0; i < 5; ++i)
            fields[i] = {i < 4 ? &fields[i + 1] : nullptr, 0, names[i], nullptr, types[i], sizes[i], offsets[i],
                         nullptr, 0, 0};
        key = {nullptr, &fields[0], 0};
        index = {nullptr, 1, &key, "IDX_ID", nullptr, "unique"};
        message = {nullptr, 40, 5, fields, 0, "orders", nullptr, nullptr, 1, &index, nullptr};
        scheme = {1, MV_FEATURE_BASE, 1, &message};
    }
    mv_field_desc_t fields[5];
    mv_indexfield_desc_t key;
    mv_index_desc_t index;
    mv_message_desc_t message;
    mv_scheme_desc_t scheme;
};

class BenchListener : public TGuiListener {
public:
    BenchListener(QTreeWidget *tree, QTreeWidgetItem *node, const mv_scheme_desc_t *scheme)
        : TGuiListener(nullptr, nullptr, tree, node, "", "w6repl://BENCH"), scheme_(scheme)
    {
    }
    const mv_scheme_desc_t *GetScheme() override { return scheme_; }

private:
    const mv_scheme_desc_t *scheme_;
};

struct Record {
    int64_t id, rev, act;
    char isin[11];
    uint8_t pad;
    int32_t qty;
};

// A shown table filled with a million rows, made once for both benchmarks.
struct ShownTable {
    ShownTable()
    {
        OffscreenApplication();
        tree = new QTreeWidget;
        node = new TObjectNode("w6repl://BENCH", 1);
        tree->addTopLevelItem(node);
        auto view = std::make_unique<BenchListener>(tree, node, &scheme.scheme);
        listener = view.get();
        node->SetObject(std::move(view));
        listener->BuildTables();
        std::mt19937_64 random(42);
        keys.resize(kRows);
        for (int64_t &key : keys)
            key = static_cast<int64_t>(random() >> 1);
        Record r{};
        std::strcpy(r.isin, "XS0000001");
        for (int64_t key : keys) {
            r.id = key;
            listener->HandleRecord(0, reinterpret_cast<const uint8_t *>(&r), {}, sizeof r);
        }
        listener->AfterStep();
        TTableForm *table = listener->Table(0);
        table->resize(800, 600);
        table->show();
        QApplication::processEvents();
    }

    // Updates of random existing rows, as a busy stream sends them.
    void applyUpdates(std::mt19937_64 &random, int32_t qty)
    {
        Record r{};
        std::strcpy(r.isin, "XS0000001");
        r.qty = qty;
        for (int i = 0; i < kUpdatesPerTick; ++i) {
            // One in ten lands on the rows on screen, so the repaint has work.
            const size_t row = i % 10 == 0 ? random() % 30 : random() % kRows;
            std::memcpy(&r.id, listener->Table(0)->Records().Item(row), sizeof r.id);
            listener->HandleRecord(0, reinterpret_cast<const uint8_t *>(&r), {}, sizeof r);
        }
    }

    // Updates with random quantities, so rows pass the filter or not and
    // move in the sort by quantity; one in ten on the rows on screen.
    void applyMovingUpdates(std::mt19937_64 &random)
    {
        TTableForm *table = listener->Table(0);
        Record r{};
        std::strcpy(r.isin, "XS0000001");
        for (int i = 0; i < kBusyUpdatesPerTick; ++i) {
            r.qty = static_cast<int32_t>(random() % 1000);
            if (i % 10 == 0 && table->View().Count() > 30)
                std::memcpy(&r.id, table->View().Row(random() % 30), sizeof r.id);
            else
                r.id = keys[random() % kRows];
            listener->HandleRecord(0, reinterpret_cast<const uint8_t *>(&r), {}, sizeof r);
        }
    }

    // The quantities spread over 0..999 before the filter benchmarks.
    void spreadQuantities()
    {
        if (spread)
            return;
        spread = true;
        std::mt19937_64 random(3);
        Record r{};
        std::strcpy(r.isin, "XS0000001");
        for (int64_t key : keys) {
            r.id = key;
            r.qty = static_cast<int32_t>(random() % 1000);
            listener->HandleRecord(0, reinterpret_cast<const uint8_t *>(&r), {}, sizeof r);
        }
        listener->AfterStep();
        QApplication::processEvents();
    }

    // Applies a filter through the window and lets its steps run.
    void filter(const char *text)
    {
        TTableForm *table = listener->Table(0);
        table->ApplyFilter(QString::fromLatin1(text));
        while (table->View().Building())
            QApplication::processEvents();
    }

    Scheme scheme;
    bool spread = false;
    QTreeWidget *tree;
    TObjectNode *node;
    BenchListener *listener;
    std::vector<int64_t> keys;
};

ShownTable &shownTable()
{
    static ShownTable *table = new ShownTable;
    return *table;
}

using Clock = std::chrono::steady_clock;

// This thread's processor time: on a machine shared with other work the
// wall time of a tick includes waiting for a core, the processor time is
// the tick's own work.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double medianMs(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] * 1e3;
}

void reportMedian(benchmark::State &state, std::vector<double> &ticks)
{
    state.counters["median_ms"] = medianMs(ticks);
}

void BM_AfterStepOfShownMillionRowTable(benchmark::State &state)
{
    ShownTable &t = shownTable();
    std::mt19937_64 random(7);
    std::vector<double> ticks;
    int32_t qty = 1;
    for (auto _ : state) {
        t.applyUpdates(random, ++qty);
        const auto start = Clock::now();
        t.listener->AfterStep();
        QApplication::processEvents(); // the repaint that AfterStep asked for
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        ticks.push_back(seconds);
    }
    reportMedian(state, ticks);
}
BENCHMARK(BM_AfterStepOfShownMillionRowTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_WholeTickWithHundredUpdates(benchmark::State &state)
{
    ShownTable &t = shownTable();
    std::mt19937_64 random(8);
    std::vector<double> ticks;
    int32_t qty = 1;
    std::vector<double> work;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadSeconds();
        t.applyUpdates(random, ++qty);
        t.listener->AfterStep();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        work.push_back(threadSeconds() - cpu);
        state.SetIterationTime(seconds);
        ticks.push_back(seconds);
    }
    state.counters["cpu_median_ms"] = medianMs(work);
    reportMedian(state, ticks);
}
BENCHMARK(BM_WholeTickWithHundredUpdates)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

// Applying a new filter to the million rows through the window, in its
// steps with the events handled between them: each iteration a different
// filter, so each looks at every row.
void BM_ApplyNewFilterToMillionRows(benchmark::State &state)
{
    ShownTable &t = shownTable();
    t.spreadQuantities();
    t.listener->Table(0)->SortBy(-1, TSortOrder::None);
    std::vector<double> runs;
    int bound = 100;
    for (auto _ : state) {
        const std::string text = "qty > " + std::to_string(bound) + " and isin ~ \"xs\"";
        bound = bound == 100 ? 500 : 100;
        const auto start = Clock::now();
        t.filter(text.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        runs.push_back(seconds);
    }
    reportMedian(state, runs);
}
BENCHMARK(BM_ApplyNewFilterToMillionRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// A full sort of the filtered rows by a column, as a header click does it:
// what every tick would cost if the view sorted again instead of moving
// the changed rows.
void BM_FullSortOfFilteredRows(benchmark::State &state)
{
    ShownTable &t = shownTable();
    t.spreadQuantities();
    t.filter("qty > 500");
    TTableForm *table = t.listener->Table(0);
    std::vector<double> runs;
    TSortOrder order = TSortOrder::Ascending;
    for (auto _ : state) {
        const auto start = Clock::now();
        table->SortBy(4, order);
        while (table->View().Building())
            QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        runs.push_back(seconds);
        order = order == TSortOrder::Ascending ? TSortOrder::Descending : TSortOrder::Ascending;
    }
    state.counters["shown_rows"] = static_cast<double>(table->View().Count());
    reportMedian(state, runs);
}
BENCHMARK(BM_FullSortOfFilteredRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The whole tick at 50,000 updates a second with the filter and the sort
// by quantity in force: the filtered, sorted view follows each update.
void BM_WholeTickWith500UpdatesFilteredAndSorted(benchmark::State &state)
{
    ShownTable &t = shownTable();
    t.spreadQuantities();
    t.filter("qty > 500 and isin ~ \"xs\"");
    TTableForm *table = t.listener->Table(0);
    table->SortBy(4, TSortOrder::Ascending);
    std::mt19937_64 random(9);
    std::vector<double> ticks, work, updates;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = threadSeconds();
        t.applyMovingUpdates(random);
        const double applied = threadSeconds();
        t.listener->AfterStep();
        QApplication::processEvents();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double end = threadSeconds();
        state.SetIterationTime(seconds);
        ticks.push_back(seconds);
        work.push_back(end - cpu);
        updates.push_back(applied - cpu);
    }
    state.counters["shown_rows"] = static_cast<double>(table->View().Count());
    state.counters["cpu_median_ms"] = medianMs(work);
    state.counters["cpu_updates_median_ms"] = medianMs(updates);
    reportMedian(state, ticks);
}
BENCHMARK(BM_WholeTickWith500UpdatesFilteredAndSorted)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

} // namespace
