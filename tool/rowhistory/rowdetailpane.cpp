/*
 * Fills a pane of two tables for one row: field titles and values on the left, the row's kept
 * versions on the right. ShowRow reads everything anew at each call, cell texts from the list and
 * versions from the history, and keeps no pointer to either, so a changed row shows after another
 * call. The list and the history must share one layout, as changed fields pass between them as
 * plain positions.
 */
#include "rowdetailpane.h"

#include "rowhistory.h"
#include "glintortable/datalist.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace glintor {
namespace {

QTableWidget *makeTable(const QStringList &titles, QWidget *parent)
{
    auto *table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    return table;
}

// The row must already exist, so callers set the row count first; the table takes over each new
// item and deletes the one it replaces.
void setRow(QTableWidget *table, int row, const QStringList &texts)
{
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts[column]));
}

// Local time of day, cut to milliseconds: 10:30:05.250999 shows as 10:30:05.250.
QString timeText(TRowHistory::Clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

// What a version did: "deleted", every field of a first version, or the
// changed fields with their new values.
QString changesText(const TDataList &list, const TRowHistory::Version &version)
{
    if (version.Deleted)
        return QStringLiteral("deleted");
    QStringList parts;
    // A version that changed nothing leaves parts empty and so shows an empty cell.
    for (uint32_t field : version.Changed) {
        const TFieldExtractor &extractor = list.Extractors()[field];
        parts << QString::fromLocal8Bit(extractor.Title) + QLatin1Char('=') +
                     QString::fromLocal8Bit(list.CellText(version.Row, extractor));
    }
    const QString text = parts.join(QStringLiteral(", "));
    return version.First ? QStringLiteral("first seen: ") + text : text;
}

} // namespace

TRowDetailPane::TRowDetailPane(QWidget *parent) : QWidget(parent)
{
    title_ = new QLabel(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    // A table made with the splitter as its parent joins it at once, so the order of these two
    // calls puts the fields on the left.
    fields_ = makeTable({QStringLiteral("Field"), QStringLiteral("Value")}, split);
    versions_ = makeTable({QStringLiteral("Time"), QStringLiteral("Revision"), QStringLiteral("Changes")}, split);
    split->setStretchFactor(1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(title_);
    layout->addWidget(split, 1);
    Clear();
}

void TRowDetailPane::Clear()
{
    title_->setText(QStringLiteral("No row selected"));
    fields_->setRowCount(0);
    versions_->setRowCount(0);
}

void TRowDetailPane::ShowRow(const TDataList &list, const TRowHistory &history, const uint8_t *row)
{
    if (row == nullptr) {
        Clear();
        return;
    }
    const auto &extractors = list.Extractors();
    fields_->setRowCount(static_cast<int>(extractors.size()));
    for (size_t i = 0; i < extractors.size(); ++i)
        setRow(fields_, static_cast<int>(i),
               {QString::fromLocal8Bit(extractors[i].Title), QString::fromLocal8Bit(list.CellText(row, extractors[i]))});

    // One version more than is shown is asked for, just to tell whether older ones exist: 501
    // returned gives the title "the newest 500", exactly 500 gives the plain count. Their Row
    // pointers lead into the history's ring, so they are used up here, before another record is
    // noted.
    const std::vector<TRowHistory::Version> versions = history.Versions(row, kShownVersions + 1);
    const int shown = static_cast<int>(std::min(versions.size(), kShownVersions));
    versions_->setRowCount(shown);
    for (int i = 0; i < shown; ++i) {
        const auto &version = versions[static_cast<size_t>(i)];
        setRow(versions_, i,
               {timeText(version.Time),
                version.Revision ? QString::number(*version.Revision) : QString(),
                changesText(list, version)});
    }
    title_->setText(versions.size() > kShownVersions
                        ? QStringLiteral("Versions seen this session: the newest %1").arg(kShownVersions)
                        : QStringLiteral("Versions seen this session: %1").arg(versions.size()));
}

} // namespace glintor
