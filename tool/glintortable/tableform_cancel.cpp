// The table window's cancel of an order from its row.
#include "tableform.h"

#include "codecs/localnow.h"
#include "glintorsendtrsform/cancelorder.h"

#include <QAction>
#include <QMenu>

namespace glintor {

// Needs popup_ to exist already, since the item goes to its end.
void TTableForm::setupCancel()
{
    cancelItem_ = popup_->addAction(QStringLiteral("Ca&ncel order..."));
    connect(cancelItem_, &QAction::triggered, this, &TTableForm::CancelSelectedOrder);
}

void TTableForm::updateCancelItem()
{
    const uint8_t *order = RowBlockAt(SelectedRow());
    const TCancelService service = FindCancelService(MainForm());
    // Only whether a prefill can be made counts here and the record itself is dropped, so 0.0
    // stands in for the local time that CancelSelectedOrder passes.
    cancelItem_->setEnabled(!place_.IsService && order && service.table &&
                            CancelPrefill(records_, order, service.table->Records(), 0.0));
}

bool TTableForm::CancelSelectedOrder()
{
    // Row and service are looked up afresh, as either may have gone since the item was enabled.
    const uint8_t *order = RowBlockAt(SelectedRow());
    const TCancelService service = FindCancelService(MainForm());
    if (!order || !service.table)
        return false;
    const std::optional<std::vector<uint8_t>> prefill =
        CancelPrefill(records_, order, service.table->Records(), LocalNowDays());
    if (!prefill)
        return false;
    // True tells the caller only that the record was handed to SendRecord.
    service.table->SendRecord(service.publisher, prefill->data());
    return true;
}

} // namespace glintor
