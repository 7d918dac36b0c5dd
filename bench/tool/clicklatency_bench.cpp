// Click-to-repaint latency of a table window at the feed's top rate, on the
// offscreen platform: a log of 100,000 rows takes 7,000 more a second (70
// every 10 ms tick of the feed timer, each tick refreshing the window), and
// a click lands at a random moment of the tick.  Measured from the click to
// the end of the first paint of the rows that shows its effect: the qty
// column sorted the new way (header click), or the clicked row selected
// (cell click).  Each iteration is one click; the counters give the median
// and the 99th percentile in milliseconds.
#include "glintortable/recordfeed.h"
#include "glintortable/tableform.h"
#include "offscreenapp.h"
#include "tablefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace glintor;
using namespace glintor::testing;

constexpr int kStartRows = 100'000;
constexpr int kRowsPerTick = 70;
constexpr int kTickMs = 10;
constexpr int kQtyColumn = 5; // the row number's column comes first

struct AppFirst {
    AppFirst() { OffscreenApplication(); }
};

// Ends a wait at the first paint of the rows after which `shown` holds.
class PaintWatch : public QObject {
public:
    std::function<bool()> shown;
    QEventLoop *loop = nullptr;
    qint64 paintedAt = 0;
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !shown || !shown())
            return false;
        // The paint runs first, so its end is measured.
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        paintedAt = clock->nsecsElapsed();
        shown = nullptr;
        if (loop)
            loop->quit();
        return true;
    }
};

struct Window {
    Window()
    {
        form.Configure(layout(KeyKind::None));
        form.SetRowCap(0);
        for (int i = 0; i < kStartRows; ++i)
            add();
        form.resize(900, 560);
        form.show();
        form.Refresh();
        QApplication::processEvents();
        feedTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feedTimer, &QTimer::timeout, [this] {
            for (int i = 0; i < kRowsPerTick; ++i)
                add();
            form.Refresh();
        });
        feedTimer.start(kTickMs);
        clock.start();
        watch.clock = &clock;
        form.LV()->viewport()->installEventFilter(&watch);
    }
    void add()
    {
        const TestRecord r = record(++lastId, "XS", static_cast<int32_t>(random() % 100000));
        form.TakeRecord(feed, bytes(r), sizeof r, {});
    }
    // Lets the feed run for `ms`.
    void runFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Clicks, then runs until the paint that shows it; the latency in ns.
    qint64 clickAndWait(const std::function<void()> &click, std::function<bool()> shown)
    {
        QEventLoop loop;
        watch.loop = &loop;
        const qint64 clickedAt = clock.nsecsElapsed();
        click();
        watch.shown = std::move(shown);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (watch.shown)
            loop.exec();
        watch.loop = nullptr;
        return watch.shown ? -1 : watch.paintedAt - clickedAt;
    }

    AppFirst appFirst;
    TRecordFeed feed;
    TTableForm form;
    QTimer feedTimer;
    QElapsedTimer clock;
    PaintWatch watch;
    std::mt19937_64 random{11};
    int64_t lastId = 0;
};

void report(benchmark::State &state, std::vector<double> &ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double share) { return ms[std::min(ms.size() - 1, static_cast<size_t>(share * ms.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
}

void runClicks(benchmark::State &state, const std::function<qint64(Window &)> &oneClick)
{
    Window window;
    std::uniform_int_distribution<int> phase(0, kTickMs);
    std::vector<double> ms;
    for (auto _ : state) {
        window.runFor(phase(window.random));
        const qint64 ns = oneClick(window);
        if (ns < 0) {
            state.SkipWithError("the click was never painted");
            return;
        }
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
        ms.push_back(static_cast<double>(ns) / 1e6);
    }
    report(state, ms);
    state.counters["rows_at_end"] = static_cast<double>(window.form.Records().Count());
}

void BM_SortHeaderClickToPaint(benchmark::State &state)
{
    runClicks(state, [](Window &w) {
        QHeaderView *header = w.form.LV()->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(kQtyColumn) + header->sectionSize(kQtyColumn) / 2,
                        header->height() / 2);
        const TRowView &view = w.form.View();
        TSortOrder expected = TSortOrder::None;
        return w.clickAndWait(
            [&] {
                QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
                expected = view.Building() ? view.NextOrder() : view.Order();
            },
            [&view, &expected] { return !view.Building() && view.Order() == expected; });
    });
}

void BM_RowClickToPaint(benchmark::State &state)
{
    runClicks(state, [](Window &w) {
        QTableView *rows = w.form.LV();
        // A row of those in sight; new rows come below them.
        const int row = static_cast<int>(w.random() % 10);
        const QModelIndex cell = rows->model()->index(rows->rowAt(0) + row, 2);
        return w.clickAndWait(
            [&] { QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(cell).center()); },
            [rows, cell] { return rows->selectionModel()->isRowSelected(cell.row(), {}); });
    });
}

} // namespace

BENCHMARK(BM_SortHeaderClickToPaint)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowClickToPaint)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
