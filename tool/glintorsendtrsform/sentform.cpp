/*
 * Shows a request log as a read-only table and redraws it only when the log's version has moved.
 * The constructor builds the table and fills it through Refresh; after that, the window follows
 * the log only when Refresh is called again. The log is held by reference and read afresh on each
 * redraw.
 */
#include "sentform.h"

#include "glintormain/objectstatus.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace glintor {

TSentForm::TSentForm(const TRequestLog &log, const QString &title) : log_(log)
{
    setWindowTitle(title);
    table_ = new QTableWidget(0, ColCount, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Sent at"), QStringLiteral("Message"), QStringLiteral("Result"),
         QStringLiteral("Reply")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    resize(640, 300);
    Refresh();
}

void TSentForm::Refresh()
{
    // An unchanged log returns here, which also leaves the user's scroll position alone.
    if (shown_ == log_.Version())
        return;
    shown_ = log_.Version();
    const auto &sent = log_.Sent();
    table_->setRowCount(static_cast<int>(sent.size()));
    int row = 0;
    for (const TSentEntry &entry : sent) {
        // The order must match both the Column enum and the header labels.
        const QString cells[ColCount] = {QString::number(entry.Number),
                                         QString::fromLocal8Bit(ClockText(entry.At)),
                                         QString::fromLocal8Bit(entry.Message),
                                         QString::fromLatin1(ResultWord(entry.Result)),
                                         QString::fromLocal8Bit(entry.Text)};
        for (int column = 0; column < ColCount; ++column) {
            auto *item = table_->item(row, column);
            // Rows new to the table have no items yet; existing items are reused.
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(row, column, item);
            }
            item->setText(cells[column]);
            // Set in both cases because items are reused: the default brush clears a red left from
            // an earlier draw.
            item->setForeground(IsBad(entry.Result) ? QBrush(QColor(200, 0, 0)) : QBrush());
        }
        ++row;
    }
    table_->scrollToBottom();
}

} // namespace glintor
