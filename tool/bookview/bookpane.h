// The order book beside an order-book stream's order list: the instruments,
// the bid/ask ladder of the chosen one with quantities and order counts per
// price level, and the checks' findings.  Owns the book it shows; brought
// up to date once per tick.
#pragma once

#include "orderbook.h"

#include <QWidget>

#include <climits>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;

namespace glintor {

class TBookPane : public QWidget {
    Q_OBJECT
public:
    explicit TBookPane(QWidget *parent = nullptr);

    TOrderBook &Book() { return book_; }
    // Redraws when the book changed since the last redraw, at most every
    // kRedrawInterval: a busy book changes every tick, and a ladder redrawn
    // that often would cost the live path more than anyone can read.
    void Refresh();
    // The same at a given moment (a benchmark drives its own clock).
    void Refresh(std::chrono::steady_clock::time_point now);
    static constexpr std::chrono::milliseconds kRedrawInterval{250};
    // The instrument to show once the book has it (a remembered choice);
    // the user's later choice replaces it.
    void PreferInstrument(const QString &isin) { preferred_ = isin; }
    QString Instrument() const;

    QComboBox *Instruments() const { return instruments_; }
    QTableWidget *Ladder() const { return ladder_; }
    QListWidget *Issues() const { return issues_; }
    QLabel *Summary() const { return summary_; }

private:
    void showInstruments();
    void showLadder();
    void showIssues();

    TOrderBook book_;
    QString preferred_;
    // The instrument whose ladder the rows show, and the issues counted
    // when the list was last made.
    QString ladderOf_;
    // Each ladder row's price and level as drawn last, so a redraw touches
    // only the rows that changed.
    struct TShownLevel {
        int64_t Price = INT64_MIN;
        int64_t BidQty = 0, BidOrders = 0, AskQty = 0, AskOrders = 0;
        bool operator==(const TShownLevel &) const = default;
    };
    std::vector<TShownLevel> shownLevels_;
    bool shownCrossed_ = false;
    size_t issuesShown_ = SIZE_MAX;
    uint64_t shown_ = UINT64_MAX;
    uint64_t instrumentsShown_ = UINT64_MAX;
    std::chrono::steady_clock::time_point redrawn_{};
    QComboBox *instruments_;
    QLabel *summary_;
    QTableWidget *ladder_;
    QListWidget *issues_;
};

} // namespace glintor
