/*
 * Shows an order book as a price ladder, with a choice of instrument, a summary of the book's
 * checks and a list of issues. Refresh drives it: when the book's version has moved on and the
 * redraw interval has passed, it updates the instrument list, then the ladder, then the issues.
 * The list comes first because the ladder is looked up by the name selected there. Each step
 * remembers or compares what is on screen and touches the widgets only where something differs.
 * Choosing another instrument redraws the ladder at once, outside that interval.
 */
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

// The values are column indexes, so their order must match the header labels set in the
// constructor; lcCount is the number of columns.
enum LadderColumn { lcBidOrders, lcBidQty, lcPrice, lcAskQty, lcAskOrders, lcCount };

// Sets a ladder cell, touching the item only where its text or ground
// changed: each change makes the view measure and draw the cell again, and
// a busy book changes a few cells of hundreds between two redraws.
void setCell(QTableWidget &ladder, int row, int column, const QString &text, const QColor &background = QColor(),
             Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter)
{
    // Cells start without an item, and rows added by setRowCount do too, so the first write
    // creates it. Alignment is applied only then; a later call with another alignment does not
    // change the cell.
    QTableWidgetItem *item = ladder.item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        item->setTextAlignment(alignment);
        if (background.isValid())
            item->setBackground(background);
        // The table takes ownership of the item.
        ladder.setItem(row, column, item);
        return;
    }
    if (item->text() != text)
        item->setText(text);
    // An invalid colour stands for no ground: the default brush also clears a colour left from an
    // earlier level in this row.
    const QBrush ground = background.isValid() ? QBrush(background) : QBrush();
    if (item->background() != ground)
        item->setBackground(ground);
}

QString count(int64_t value)
{
    // Zero is left blank, so a side without orders shows an empty cell.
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
    // Numbers never wrap; laying a cell's text out for wrapping cost most
    // of each repaint.
    ladder_->setWordWrap(false);
    ladder_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A fixed height from the font, so rows need not be measured.
    ladder_->verticalHeader()->setDefaultSectionSize(ladder_->fontMetrics().height() + 4);
    // Sized when the rows change, not on every cell: sizing to the contents
    // measured every cell's text at every change and cost most of the
    // window's time.
    ladder_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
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
    // activated comes only from the user, whereas currentTextChanged also follows changes made in
    // code. preferred_ therefore changes here only by a deliberate pick.
    connect(instruments_, &QComboBox::activated, this, [this] { preferred_ = instruments_->currentText(); });
}

QString TBookPane::Instrument() const
{
    // With nothing selected, as before the book has instruments, the preferred name is given
    // instead.
    return instruments_->currentText().isEmpty() ? preferred_ : instruments_->currentText();
}

void TBookPane::Refresh()
{
    Refresh(std::chrono::steady_clock::now());
}

void TBookPane::Refresh(std::chrono::steady_clock::time_point now)
{
    // A refresh that comes too early leaves shown_ as it was, so the change is not lost: the next
    // call after the interval draws it. This relies on Refresh being called again.
    if (book_.Version() == shown_ || now - redrawn_ < kRedrawInterval)
        return;
    shown_ = book_.Version();
    redrawn_ = now;
    // The instrument list follows the book; the choice stays on its name.
    if (book_.InstrumentsVersion() != instrumentsShown_)
        showInstruments();
    showLadder();
    showIssues();
}

void TBookPane::showInstruments()
{
    instrumentsShown_ = book_.InstrumentsVersion();
    // Must be read before the list is cleared below, which would lose the selection.
    const QString chosen = instruments_->currentText();
    QStringList names;
    for (const auto &[isin, ladder] : book_.Ladders())
        names << QString::fromLocal8Bit(isin);
    QStringList current;
    for (int i = 0; i < instruments_->count(); ++i)
        current << instruments_->itemText(i);
    if (names != current) {
        // Clearing and filling would emit currentTextChanged and run showLadder on a half-built
        // list. Refresh draws the ladder itself right after this.
        const QSignalBlocker block(instruments_);
        instruments_->clear();
        instruments_->addItems(names);
        // The user's pick comes first, then the name shown until now, then the first entry. With B
        // preferred, C shown and the new names A and C, B is not found and C is selected at index
        // 1.
        int at = static_cast<int>(names.indexOf(preferred_));
        if (at < 0)
            at = static_cast<int>(names.indexOf(chosen));
        instruments_->setCurrentIndex(at >= 0 ? at : (names.isEmpty() ? -1 : 0));
    }
}

void TBookPane::showLadder()
{
    // Turns the text back into the book's key, the reverse of the conversion in showInstruments.
    const auto it = book_.Ladders().find(instruments_->currentText().toLocal8Bit().toStdString());
    if (it == book_.Ladders().end()) {
        // With no rows left, the next ladder that has levels counts as resized and starts with
        // fresh shown levels.
        ladder_->setRowCount(0);
        return;
    }
    const bool crossed = book_.Crossed().count(it->first) > 0;
    const QColor bidColor(214, 234, 255), askColor(255, 222, 214), crossColor(255, 170, 170);
    // Highest price on top, as a ladder reads.
    const int rows = static_cast<int>(it->second.size());
    // Has to be worked out before the row count and ladderOf_ are overwritten below.
    const bool resized = ladder_->rowCount() != rows || ladderOf_ != instruments_->currentText();
    ladder_->setRowCount(rows);
    ladderOf_ = instruments_->currentText();
    // Blank entries no longer match the book, so the rows are drawn again, and the vector gets the
    // size that the indexing below relies on. A change of the crossed state needs this too: it
    // alters the price colour but is not part of a shown level.
    if (resized || crossed != shownCrossed_)
        shownLevels_.assign(static_cast<size_t>(rows), {});
    shownCrossed_ = crossed;
    int row = 0;
    for (auto level = it->second.rbegin(); level != it->second.rend(); ++level, ++row) {
        const TOrderBook::TLevel &l = level->second;
        // Rows as drawn last time are left alone.
        TShownLevel &shown = shownLevels_[static_cast<size_t>(row)];
        const TShownLevel now{level->first, l.BidQty, l.BidOrders, l.AskQty, l.AskOrders};
        if (shown == now)
            continue;
        shown = now;
        // A price takes the cross colour only if it has orders on both sides and the book lists
        // the instrument as crossed; either one alone leaves it plain.
        const bool both = l.BidOrders > 0 && l.AskOrders > 0;
        setCell(*ladder_, row, lcBidOrders, count(l.BidOrders));
        setCell(*ladder_, row, lcBidQty, count(l.BidQty), l.BidOrders > 0 ? bidColor : QColor());
        setCell(*ladder_, row, lcPrice, QString::fromStdString(PriceText(level->first)),
                both && crossed ? crossColor : QColor(), Qt::AlignCenter);
        setCell(*ladder_, row, lcAskQty, count(l.AskQty), l.AskOrders > 0 ? askColor : QColor());
        setCell(*ladder_, row, lcAskOrders, count(l.AskOrders));
    }
    if (resized)
        ladder_->resizeColumnsToContents();
}

void TBookPane::showIssues()
{
    using C = TOrderBook::TCheck;
    const QString summary(QStringLiteral("%1 orders, %2 instruments. Checks: crossed now %3 (%4 times); "
                                     "unknown orders %5; revisions backwards %6")
                          .arg(book_.OrderCount())
                          .arg(book_.Ladders().size())
                          .arg(book_.Crossed().size())
                          .arg(book_.IssueCount(C::Crossed))
                          .arg(book_.IssueCount(C::UnknownOrder))
                          .arg(book_.IssueCount(C::RevisionBack)));
    if (summary_->text() != summary)
        summary_->setText(summary);
    // A crossing that is over no longer turns the text red, though it stays in the count. Unknown
    // orders and backward revisions do so for as long as their counts are above zero.
    const bool healthy = book_.Crossed().empty() && book_.IssueCount(C::UnknownOrder) == 0 &&
                         book_.IssueCount(C::RevisionBack) == 0;
    const QString style = healthy ? QString() : QStringLiteral("color: #b01010;");
    if (summary_->styleSheet() != style)
        summary_->setStyleSheet(style);
    // Newest first; the list is made again only when an issue came.
    const size_t issues = book_.IssueCount(C::Crossed) + book_.IssueCount(C::UnknownOrder) +
                          book_.IssueCount(C::RevisionBack);
    // The sum of the three counts serves as the mark of change, so the list is left alone while it
    // stays the same.
    if (issues == issuesShown_)
        return;
    issuesShown_ = issues;
    issues_->clear();
    for (auto it = book_.Issues().rbegin(); it != book_.Issues().rend(); ++it) {
        // The time is cut to whole milliseconds since the epoch, and QDateTime then shows it in
        // local time.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(it->Time.time_since_epoch()).count();
        issues_->addItem(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz ")) +
                         QString::fromLocal8Bit(it->Text));
    }
}

} // namespace glintor
