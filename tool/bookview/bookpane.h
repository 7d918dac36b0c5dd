// The order book beside an order-book stream's order list: the instruments,
// the bid/ask ladder of the chosen one with quantities and order counts per
// price level, and the checks' findings.  Owns the book it shows; brought
// up to date once per tick.
#pragma once

#include "orderbook.h"

#include <QWidget>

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
    // Redraws when the book changed since the last refresh.
    void Refresh();

    QComboBox *Instruments() const { return instruments_; }
    QTableWidget *Ladder() const { return ladder_; }
    QListWidget *Issues() const { return issues_; }
    QLabel *Summary() const { return summary_; }

private:
    void showLadder();
    void showIssues();

    TOrderBook book_;
    uint64_t shown_ = UINT64_MAX;
    QComboBox *instruments_;
    QLabel *summary_;
    QTableWidget *ladder_;
    QListWidget *issues_;
};

} // namespace glintor
