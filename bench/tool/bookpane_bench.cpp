// One second of an order-book window on the offscreen platform: 100 timer
// ticks of 10 ms, each tick refreshing the window and painting what it
// asked for, at 20 events a second (an order changing every fifth tick) and
// at 7,000 (the demo feed's rate with no pacing on the reference machine,
// 70 changes a tick).  Measured for a plain table window of the same orders and for the
// window with the book beside them (the ladder of the changed instrument
// shown), so the book's own cost reads as the difference.  The time a
// second is the share of a core the window takes (100 ms: 10%).
#include "bookview/bookpane.h"
#include "codecs/fieldcodecs.h"
#include "glintortable/tableform.h"
#include "offscreenapp.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

using namespace glintor;
using Clock = std::chrono::steady_clock;

constexpr int kInstruments = 20;
constexpr int kLevelsPerSide = 100;
constexpr int kTicksPerSecond = 100;

TFieldExtractor field(uint32_t index, const char *name, const char *type, uint32_t size, uint32_t offset)
{
    TFieldExtractor f;
    f.Index = index;
    f.Name = f.Title = name;
    f.FieldType = type;
    f.Size = size;
    f.Offset = offset;
    return f;
}

// The demo's order book: the snapshot's orders keyed by replID, and the log.
std::vector<TTableLayout> bookTables()
{
    TTableLayout orders;
    orders.Name = "orders";
    orders.Fields = {field(0, "replID", "i8", 8, 0),  field(1, "replRev", "i8", 8, 8), field(2, "replAct", "i8", 8, 16),
                     field(3, "isin", "c12", 13, 24), field(4, "side", "i1", 1, 40),   field(5, "price", "d16.5", 16, 48),
                     field(6, "qty", "i4", 4, 64)};
    orders.DataSize = 72;
    orders.Key = std::vector<TKeyField>{{"i8", 8, 0}};
    orders.ActOffset = 16;
    TTableLayout log;
    log.Name = "orders_log";
    log.Fields = {field(0, "replID", "i8", 8, 0),  field(1, "replRev", "i8", 8, 8),  field(2, "replAct", "i8", 8, 16),
                  field(3, "orderId", "i8", 8, 24), field(4, "action", "u1", 1, 32), field(5, "isin", "c12", 13, 40),
                  field(6, "side", "i1", 1, 56),   field(7, "price", "d16.5", 16, 64), field(8, "qty", "i4", 4, 80)};
    log.DataSize = 88;
    return {orders, log};
}

std::string isinOf(int instrument)
{
    return "XS" + std::to_string(1000000000 + instrument);
}

// An order of the snapshot as its row.
std::vector<uint8_t> order(int64_t id, int instrument, int side, double price, int qty)
{
    std::vector<uint8_t> r(72, 0);
    std::memcpy(r.data(), &id, 8);
    WriteChars("c12", isinOf(instrument), r.data() + 24);
    WriteInt("i1", r.data() + 40, side);
    WriteDecimal("d16.5", r.data() + 48, price);
    WriteInt("i4", r.data() + 64, qty);
    return r;
}

// Constructed before any widget member of the window.
struct AppFirst {
    AppFirst() { OffscreenApplication(); }
};

struct Window {
    explicit Window(bool withBook)
    {
        const std::vector<TTableLayout> tables = bookTables();
        form.Configure(tables[0]);
        if (withBook) {
            book = new TBookPane;
            book->Book().Configure(tables);
            form.AddSidePane(book);
        }
        int64_t id = 1;
        for (int instrument = 0; instrument < kInstruments; ++instrument)
            for (int level = 0; level < kLevelsPerSide; ++level)
                for (const int side : {1, -1}) {
                    const double price = 100 + side * (0.5 + level * 0.25);
                    const auto row = order(id++, instrument, side, price, 10 + level);
                    put(row);
                }
        orders = id - 1;
        form.resize(1000, 600);
        form.show();
        tick(Clock::now());
    }
    void put(const std::vector<uint8_t> &row)
    {
        form.TakeRecord(feed, row.data(), row.size(), {});
        if (book)
            book->Book().Apply(0, row.data(), row.size(), std::chrono::system_clock::now());
    }
    void tick(Clock::time_point now)
    {
        form.Refresh();
        if (book)
            book->Refresh(now);
        QApplication::processEvents();
    }

    AppFirst appFirst;
    TRecordFeed feed;
    TTableForm form;
    TBookPane *book = nullptr;
    int64_t orders = 0;
};

// state.range(0): events a second.
void runSeconds(benchmark::State &state, bool withBook)
{
    const int64_t eventsPerSecond = state.range(0);
    Window window(withBook);
    std::mt19937_64 random(7);
    Clock::time_point now = Clock::now();
    for (auto _ : state) {
        int64_t done = 0;
        for (int t = 0; t < kTicksPerSecond; ++t) {
            now += std::chrono::milliseconds(10);
            // The events are spread evenly over the ticks.
            for (const int64_t due = eventsPerSecond * (t + 1) / kTicksPerSecond; done < due; ++done) {
                // A bid of the first instrument, the one the ladder shows,
                // changes its quantity.
                const int level = static_cast<int>(random() % kLevelsPerSide);
                const int64_t id = 1 + 2 * level;
                window.put(order(id, 0, 1, 100 + 0.5 + level * 0.25, static_cast<int>(random() % 1000) + 1));
            }
            window.tick(now);
        }
    }
    state.counters["events_per_s"] = static_cast<double>(eventsPerSecond);
}

void BM_PlainTableWindowSecond(benchmark::State &state)
{
    runSeconds(state, false);
}

void BM_BookWindowSecond(benchmark::State &state)
{
    runSeconds(state, true);
}

} // namespace

BENCHMARK(BM_PlainTableWindowSecond)->Arg(20)->Arg(7000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BookWindowSecond)->Arg(20)->Arg(7000)->Unit(benchmark::kMillisecond)->MinTime(3.0);
