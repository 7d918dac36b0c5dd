/*
 * Prepares the cancelling of an order in two independent steps. CancelPrefill matches the columns
 * of the order's table and of the cancel message by name, type and size and copies the raw bytes
 * across. FindCancelService walks the main window's object tree for the table and publisher
 * through which the message can go. Neither posts anything.
 */
#include "cancelorder.h"

#include "codecs/fieldcodecs.h"
#include "glintormain/glintorform.h"
#include "glintormain/objectnode.h"
#include "glintortable/datalist.h"
#include "glintortable/tableform.h"

#include <QTreeWidget>

#include <cstring>

namespace glintor {
namespace {

// A field whose bytes would reach past the row's data counts as absent, so a caller can copy Size
// bytes from Offset without another check.
const TFieldExtractor *named(const TDataList &list, const std::string &name)
{
    for (const TFieldExtractor &field : list.Extractors())
        if (field.Name == name && field.Offset + field.Size <= list.DataSize())
            return &field;
    return nullptr;
}

} // namespace

std::optional<std::vector<uint8_t>> CancelPrefill(const TDataList &orders, const uint8_t *order,
                                                  const TDataList &cancel, double nowDays)
{
    const TFieldExtractor *target = named(cancel, "orderId");
    const TFieldExtractor *source = named(orders, "orderId");
    if (!source)
        source = named(orders, "replID");
    // Type and size must both agree because the id is copied as bytes, without conversion.
    if (!order || !target || !source || source->FieldType != target->FieldType || source->Size != target->Size)
        return std::nullopt;
    // The data is followed by one byte per field: 40 bytes of data and 6 fields give 46. What the
    // loop does not fill stays zero.
    std::vector<uint8_t> row(cancel.DataSize() + cancel.FieldCount(), 0);
    for (const TFieldExtractor &field : cancel.Extractors()) {
        if (field.Offset + field.Size > cancel.DataSize())
            continue;
        // The id takes the source chosen above, which may be "replID"; a lookup by its own name
        // would miss that.
        const TFieldExtractor *from = &field == target ? source : named(orders, field.Name);
        if (from && from->FieldType == field.FieldType && from->Size == field.Size)
            std::memcpy(row.data() + field.Offset, order + from->Offset, field.Size);
        else if (!field.FieldType.empty() && (field.FieldType[0] == 't' || field.FieldType[0] == 'T'))
            WriteTime(field.FieldType, tpDate | tpTime, row.data() + field.Offset, nowDays);
    }
    return row;
}

TCancelService FindCancelService(const TGlintorForm *form)
{
    if (!form)
        return {};
    const QTreeWidget *tree = form->ObjectTree();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        TGuiPublisher *publisher = ServiceOf(node);
        if (!publisher)
            continue;
        for (int j = 0; j < node->childCount(); ++j)
            if (TTableForm *table = TableOf(node->child(j)); table && table->TableName() == kCancelMessage)
                return {table, publisher};
    }
    return {};
}

} // namespace glintor
