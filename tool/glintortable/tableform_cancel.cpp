// The table window's cancel of an order from its row.
#include "tableform.h"

#include "codecs/localnow.h"
#include "glintorsendtrsform/cancelorder.h"

#include <QAction>
#include <QMenu>

namespace glintor {

void TTableForm::setupCancel()
{
    cancelItem_ = popup_->addAction(QStringLiteral("Ca&ncel order..."));
    connect(cancelItem_, &QAction::triggered, this, &TTableForm::CancelSelectedOrder);
}

void TTableForm::updateCancelItem()
{
    const int row = SelectedRow();
    const TCancelService service = FindCancelService(MainForm());
    cancelItem_->setEnabled(!place_.IsService && row >= 0 && service.table &&
                            CancelPrefill(records_, records_.Item(static_cast<size_t>(row)),
                                          service.table->Records(), 0.0));
}

bool TTableForm::CancelSelectedOrder()
{
    const int row = SelectedRow();
    const TCancelService service = FindCancelService(MainForm());
    if (row < 0 || static_cast<size_t>(row) >= records_.Count() || !service.table)
        return false;
    const std::optional<std::vector<uint8_t>> prefill =
        CancelPrefill(records_, records_.Item(static_cast<size_t>(row)), service.table->Records(), LocalNowDays());
    if (!prefill)
        return false;
    service.table->SendRecord(service.publisher, prefill->data());
    return true;
}

} // namespace glintor
