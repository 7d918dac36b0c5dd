// A node of the object tree and the object it shows, which the node owns: a
// stream's view, a service's view or a table window.  Deleting a node
// deletes its child nodes first, then frees its object, so a stream's or
// service's tables are gone before the listener or publisher closes.
#pragma once

#include "objectstatus.h"

#include <QTreeWidgetItem>

#include <memory>

namespace glintor {

class tMorvaCustom;
class TGuiListener;
class TGuiPublisher;
class TTableForm;

class TObjectNode : public QTreeWidgetItem {
public:
    TObjectNode(const QString &text, int image);
    ~TObjectNode() override;

    void SetImage(int image);
    // Shows the state of the node's stream or service: its image with a
    // state dot, and the state in words as the tooltip.  True when the
    // state is another than the one shown before.
    bool ShowStatus(TObjectPhase phase, const QString &text);
    // Takes ownership; a node carries at most one object.
    void SetObject(std::unique_ptr<tMorvaCustom> object);
    void SetTable(std::unique_ptr<TTableForm> table);
    // Frees the node's object and clears the node's data.
    void FreeData();

    tMorvaCustom *Object() const { return object_.get(); }
    TTableForm *Table() const { return table_.get(); }
    bool HasData() const { return object_ || table_; }

private:
    std::unique_ptr<tMorvaCustom> object_;
    std::unique_ptr<TTableForm> table_;
    int shownPhase_ = -1;
};

// The data of any tree item, by kind (null when the item carries another
// kind or nothing).
tMorvaCustom *ObjectOf(QTreeWidgetItem *item);
TGuiPublisher *ServiceOf(QTreeWidgetItem *item);
TGuiListener *StreamOf(QTreeWidgetItem *item);
TTableForm *TableOf(QTreeWidgetItem *item);

// Deletes every child of `item`, each with its data.
void DeleteChildren(QTreeWidgetItem *item);

} // namespace glintor
