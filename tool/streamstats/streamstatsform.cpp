/*
 * Shows a stream's statistics: ShowStats reads a TStreamStats for one moment and fills a label, a
 * bar graph and a two-column table. Nothing here refreshes by itself, so the window keeps the
 * figures of the last ShowStats call. The graph holds its own series and redraws from it whenever
 * Qt asks for a paint. The child widgets belong to the form through their Qt parent and go with
 * it.
 */
#include "streamstatsform.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace glintor {

TRateGraph::TRateGraph(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(50);
}

void TRateGraph::SetSeries(std::vector<uint64_t> series)
{
    series_ = std::move(series);
    // This only queues a paint; Qt merges several requests made before the event loop runs.
    update();
}

void TRateGraph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is shrunk to keep the right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const uint64_t top = series_.empty() ? 0 : *std::max_element(series_.begin(), series_.end());
    // An empty or all-zero series leaves just the frame; going on would divide by zero.
    if (top == 0)
        return;
    const double barWidth = static_cast<double>(width() - 2) / static_cast<double>(series_.size());
    const int height = this->height() - 2;
    for (size_t i = 0; i < series_.size(); ++i) {
        // With 68 pixels of height and a top of 200, a value of 50 gives a bar of 17. The fraction
        // is cut, so a very small value may show no bar.
        const int bar = static_cast<int>(static_cast<double>(series_[i]) * height / static_cast<double>(top));
        // Bars stand on the bottom edge inside the frame. Each leaves a pixel of its slot as a
        // gap, but stays at least one pixel wide when the window is narrow.
        painter.fillRect(QRectF(1 + static_cast<double>(i) * barWidth, 1 + height - bar, std::max(1.0, barWidth - 1), bar),
                         palette().highlight());
    }
    painter.setPen(palette().text().color());
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignTop | Qt::AlignLeft,
                     QStringLiteral("max %1/s").arg(top));
}

TStreamStatsForm::TStreamStatsForm(const QString &source)
{
    setWindowFlag(Qt::Window);
    // An open statistics window does not keep the application running once its other windows are
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(source + QStringLiteral(" statistics"));
    numbers_ = new QLabel(this);
    graph_ = new TRateGraph(this);
    tables_ = new QTableWidget(0, 2, this);
    tables_->setHorizontalHeaderLabels({QStringLiteral("Table"), QStringLiteral("Records")});
    tables_->verticalHeader()->hide();
    tables_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tables_->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(numbers_);
    layout->addWidget(graph_);
    layout->addWidget(tables_, 1);
    resize(320, 300);
}

void TStreamStatsForm::ShowStats(const TStreamStats &stats, const std::vector<std::string> &tables,
                                 TStreamStats::Clock::time_point now)
{
    const std::optional<int64_t> lag = stats.LagMs();
    numbers_->setText(QStringLiteral("Records/s: %1\nTransactions/s: %2\nLag to the router: %3\n"
                                     "Records: %4, transactions: %5")
                          .arg(stats.RecordRate(now))
                          .arg(stats.TransactionRate(now))
                          .arg(lag ? QStringLiteral("%1 ms").arg(*lag) : QStringLiteral("unknown (no stamped record)"))
                          .arg(stats.Records())
                          .arg(stats.Transactions()));
    graph_->SetSeries(stats.RecordSeries(now));
    const std::vector<uint64_t> &counts = stats.TableCounts();
    tables_->setRowCount(static_cast<int>(counts.size()));
    for (size_t i = 0; i < counts.size(); ++i) {
        // A counter without a name in the list is shown by its table number.
        const QString name = i < tables.size() ? QString::fromLocal8Bit(tables[i]) : QString::number(i);
        // The table widget owns its items and deletes the one being replaced, so repeated calls do
        // not pile up items.
        tables_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(name));
        auto *count = new QTableWidgetItem(QString::number(counts[i]));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tables_->setItem(static_cast<int>(i), 1, count);
    }
}

} // namespace glintor
