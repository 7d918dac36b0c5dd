/*
 * Ties objects and table windows to tree items, so that removing an item also closes what it
 * shows. The free functions let callers ask any tree item for its data by kind, without knowing
 * whether it is a node of this tree.
 */
#include "objectnode.h"

#include "guilistener.h"
#include "guipublisher.h"
#include "imagelists.h"
#include "glintortable/tableform.h"

namespace glintor {

TObjectNode::TObjectNode(const QString &text, int image) : QTreeWidgetItem(QStringList{text})
{
    SetImage(image);
}

TObjectNode::~TObjectNode()
{
    // Must be done here: the base class would delete the children only after this node's own
    // members were gone.
    DeleteChildren(this);
    FreeData();
}

void TObjectNode::SetImage(int image)
{
    setIcon(0, TreeImages(image));
    // ShowStatus reads this index back to redraw the same picture with a state dot.
    setData(0, Qt::UserRole, image);
}

bool TObjectNode::ShowStatus(TObjectPhase phase, const QString &text)
{
    // Drawn only when the state changes; the tooltip only when its text does.
    const bool changed = shownPhase_ != static_cast<int>(phase);
    // The initial -1 matches no phase, so the first call draws the dot.
    if (changed) {
        shownPhase_ = static_cast<int>(phase);
        setIcon(0, StateImage(data(0, Qt::UserRole).toInt(), phase));
    }
    if (toolTip(0) != text)
        setToolTip(0, text);
    return changed;
}

void TObjectNode::SetObject(std::unique_ptr<tMorvaCustom> object)
{
    object_ = std::move(object);
}

void TObjectNode::SetTable(std::unique_ptr<TTableForm> table)
{
    table_ = std::move(table);
}

void TObjectNode::FreeData()
{
    // Moved out first: an object that logs while it closes must already see
    // its node without data.
    std::unique_ptr<tMorvaCustom> object = std::move(object_);
    std::unique_ptr<TTableForm> table = std::move(table_);
    object.reset();
    table.reset();
}

tMorvaCustom *ObjectOf(QTreeWidgetItem *item)
{
    // A null item, or one that is not a TObjectNode, gives null.
    auto *node = dynamic_cast<TObjectNode *>(item);
    return node ? node->Object() : nullptr;
}

TGuiPublisher *ServiceOf(QTreeWidgetItem *item)
{
    return dynamic_cast<TGuiPublisher *>(ObjectOf(item));
}

TGuiListener *StreamOf(QTreeWidgetItem *item)
{
    return dynamic_cast<TGuiListener *>(ObjectOf(item));
}

TTableForm *TableOf(QTreeWidgetItem *item)
{
    auto *node = dynamic_cast<TObjectNode *>(item);
    return node ? node->Table() : nullptr;
}

void DeleteChildren(QTreeWidgetItem *item)
{
    // The children are detached first, so the item no longer lists them while their destructors
    // run.
    const QList<QTreeWidgetItem *> children = item->takeChildren();
    qDeleteAll(children);
}

} // namespace glintor
