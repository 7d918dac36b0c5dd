// A stream view's statistics: what it counts per record and transaction, and
// the window that shows the numbers.
#include "guilistener.h"

#include "glintorform.h"
#include "codecs/localnow.h"
#include "codecs/fieldcodecs.h"
#include "glintortable/tablelayout.h"
#include "objectnode.h"
#include "params/paramstrings.h"
#include "streamstats/streamstatsform.h"

#include <QTreeWidgetItem>

namespace glintor {
namespace {

bool isTime(const std::string &type)
{
    return !type.empty() && (type[0] == 't' || type[0] == 'T');
}

// The field whose time says when a record was written: the one the hints
// name as the record's stamp, else the table's last time field.
std::optional<TFieldExtractor> stampField(const TTableLayout &layout)
{
    const std::string named = ParamValue(SplitParams(layout.Hints, ';'), "recstamp");
    std::optional<TFieldExtractor> found;
    for (const TFieldExtractor &field : layout.Fields) {
        if (!isTime(field.FieldType) || field.Offset + field.Size > layout.DataSize)
            continue;
        if (!named.empty() && field.Name == named)
            return field;
        found = field;
    }
    return found;
}

} // namespace

void TGuiListener::resetStats()
{
    stampFields_.clear();
    tableNames_.clear();
    for (const TTableLayout &layout : layouts()) {
        stampFields_.push_back(stampField(layout));
        tableNames_.push_back(layout.Name);
    }
    stats_.Reset(stampFields_.size(), TStreamStats::Clock::now());
}

void TGuiListener::countRecord(size_t index, const uint8_t *data, size_t size)
{
    stats_.Record(index, TStreamStats::Clock::now());
    if (!data || index >= stampFields_.size() || !stampFields_[index])
        return;
    const TFieldExtractor &field = *stampFields_[index];
    if (field.Offset + field.Size > size)
        return;
    try {
        stats_.Stamp(TimeToDateTime(data + field.Offset));
    } catch (const CodecError &) {
        // A record without a valid stamp says nothing about the lag.
    }
}

void TGuiListener::ShowStatistics()
{
    if (!statsForm_) {
        const QString name = node_ ? node_->text(0) : QString::fromStdString(Url());
        statsForm_ = std::make_unique<TStreamStatsForm>(name);
        if (form_) {
            const auto &remembered = form_->RememberedSession().Statistics;
            if (const auto it = remembered.find(name.toLocal8Bit().toStdString()); it != remembered.end())
                statsForm_->restoreGeometry(it->second);
        }
    }
    statsForm_->ShowStats(stats_, tableNames_, TStreamStats::Clock::now());
    statsForm_->show();
    statsForm_->raise();
}

void TGuiListener::refreshStats()
{
    stats_.MeasureLag(LocalNowDays());
    if (statsForm_ && statsForm_->isVisible())
        statsForm_->ShowStats(stats_, tableNames_, TStreamStats::Clock::now());
}

} // namespace glintor
