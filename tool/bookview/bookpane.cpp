#include "bookpane.h"

#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace glintor {
namespace {

enum LadderColumn { lcBidOrders, lcBidQty, lcPrice, lcAskQty, lcAskOrders, lcCount };

QTableWidgetItem *cell(const QString &text, const QColor &background = QColor())
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (background.isValid())
        item->setBackground(background);
    return item;
}

QString count(int64_t value)
{
    return value == 0 ? QString() : QString::number(value);
}

} // namespace

TBookPane::TBookPane(QWidget *parent) : QWidget(parent)
{
    instruments_ = new QComboBox(this);
    instruments_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    summary_ = new QLabel(this);
    summary_->setWordWrap(true);
    ladder_ = new QTableWidget(0, lcCount, this);
    ladder_->setHorizontalHeaderLabels({QStringLiteral("Bids"), QStringLiteral("Bid qty"), QStringLiteral("Price"),
                                        QStringLiteral("Ask qty"), QStringLiteral("Asks")});
    ladder_->verticalHeader()->hide();
    ladder_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ladder_->verticalHeader()->setDefaultSectionSize(ladder_->fontMetrics().height() + 4);
    ladder_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    issues_ = new QListWidget(this);
    issues_->setMaximumHeight(110);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(instruments_);
    layout->addWidget(ladder_, 1);
    layout->addWidget(summary_);
    layout->addWidget(issues_);
    connect(instruments_, &QComboBox::currentTextChanged, this, &TBookPane::showLadder);
    connect(instruments_, &QComboBox::activated, this, [this] { preferred_ = instruments_->currentText(); });
}

QString TBookPane::Instrument() const
{
    return instruments_->currentText().isEmpty() ? preferred_ : instruments_->currentText();
}

void TBookPane::Refresh()
{
    const auto now = std::chrono::steady_clock::now();
    if (book_.Version() == shown_ || now - redrawn_ < kRedrawInterval)
        return;
    shown_ = book_.Version();
    redrawn_ = now;
    // The instrument list follows the book; the choice stays on its name.
    const QString chosen = instruments_->currentText();
    QStringList names;
    for (const auto &[isin, ladder] : book_.Ladders())
        names << QString::fromLocal8Bit(isin);
    QStringList current;
    for (int i = 0; i < instruments_->count(); ++i)
        current << instruments_->itemText(i);
    if (names != current) {
        const QSignalBlocker block(instruments_);
        instruments_->clear();
        instruments_->addItems(names);
        int at = static_cast<int>(names.indexOf(preferred_));
        if (at < 0)
            at = static_cast<int>(names.indexOf(chosen));
        instruments_->setCurrentIndex(at >= 0 ? at : (names.isEmpty() ? -1 : 0));
    }
    showLadder();
    showIssues();
}

void TBookPane::showLadder()
{
    const auto it = book_.Ladders().find(instruments_->currentText().toLocal8Bit().toStdString());
    if (it == book_.Ladders().end()) {
        ladder_->setRowCount(0);
        return;
    }
    const bool crossed = book_.Crossed().count(it->first) > 0;
    const QColor bidColor(214, 234, 255), askColor(255, 222, 214), crossColor(255, 170, 170);
    // Highest price on top, as a ladder reads.
    ladder_->setRowCount(static_cast<int>(it->second.size()));
    int row = 0;
    for (auto level = it->second.rbegin(); level != it->second.rend(); ++level, ++row) {
        const TOrderBook::TLevel &l = level->second;
        const bool both = l.BidOrders > 0 && l.AskOrders > 0;
        ladder_->setItem(row, lcBidOrders, cell(count(l.BidOrders)));
        ladder_->setItem(row, lcBidQty, cell(count(l.BidQty), l.BidOrders > 0 ? bidColor : QColor()));
        auto *price = cell(QString::fromStdString(PriceText(level->first)), both && crossed ? crossColor : QColor());
        price->setTextAlignment(Qt::AlignCenter);
        ladder_->setItem(row, lcPrice, price);
        ladder_->setItem(row, lcAskQty, cell(count(l.AskQty), l.AskOrders > 0 ? askColor : QColor()));
        ladder_->setItem(row, lcAskOrders, cell(count(l.AskOrders)));
    }
}

void TBookPane::showIssues()
{
    using C = TOrderBook::TCheck;
    summary_->setText(QStringLiteral("%1 orders, %2 instruments. Checks: crossed now %3 (%4 times); "
                                     "unknown orders %5; revisions backwards %6")
                          .arg(book_.OrderCount())
                          .arg(book_.Ladders().size())
                          .arg(book_.Crossed().size())
                          .arg(book_.IssueCount(C::Crossed))
                          .arg(book_.IssueCount(C::UnknownOrder))
                          .arg(book_.IssueCount(C::RevisionBack)));
    const bool healthy = book_.Crossed().empty() && book_.IssueCount(C::UnknownOrder) == 0 &&
                         book_.IssueCount(C::RevisionBack) == 0;
    summary_->setStyleSheet(healthy ? QString() : QStringLiteral("color: #b01010;"));
    // Newest first.
    issues_->clear();
    for (auto it = book_.Issues().rbegin(); it != book_.Issues().rend(); ++it) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(it->Time.time_since_epoch()).count();
        issues_->addItem(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz ")) +
                         QString::fromLocal8Bit(it->Text));
    }
}

} // namespace glintor
