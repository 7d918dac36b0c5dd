// The statistics window of one stream: records/s, transactions/s, the lag to
// the router and the totals as numbers, the records per table, and a small
// graph of the records per second over the last minute.
#pragma once

#include "streamstats.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QTableWidget;

namespace glintor {

// Bars of a per-second series, scaled to its largest value.
class TRateGraph : public QWidget {
    Q_OBJECT
public:
    explicit TRateGraph(QWidget *parent = nullptr);
    void SetSeries(std::vector<uint64_t> series);
    const std::vector<uint64_t> &Series() const { return series_; }
    QSize sizeHint() const override { return {TStreamStats::kSeconds * 4, 70}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<uint64_t> series_;
};

class TStreamStatsForm : public QWidget {
    Q_OBJECT
public:
    explicit TStreamStatsForm(const QString &source);

    void ShowStats(const TStreamStats &stats, const std::vector<std::string> &tables,
                   TStreamStats::Clock::time_point now);

    QLabel *Numbers() const { return numbers_; }
    QTableWidget *Tables() const { return tables_; }
    TRateGraph *Graph() const { return graph_; }

private:
    QLabel *numbers_;
    TRateGraph *graph_;
    QTableWidget *tables_;
};

} // namespace glintor
