// An order-book stream's view: the book beside its order list.
#include "guilistener.h"

#include "bookview/bookpane.h"
#include "glintormain/glintorform.h"
#include "glintortable/tableform.h"
#include "streamstats/streamstatsform.h"

#include <QTreeWidgetItem>

namespace glintor {

// Walks the scheme's linked message list in order, so a layout's position in the result is the
// message index that countRecord looks up; without a scheme the result is empty.
std::vector<TTableLayout> TGuiListener::layouts()
{
    std::vector<TTableLayout> out;
    if (const mv_scheme_desc_t *scheme = GetScheme())
        for (const mv_message_desc_t *message = scheme->messages; message; message = message->next)
            out.push_back(LayoutOf(*message));
    return out;
}

void TGuiListener::setupBook()
{
    if (GetProtocol() != "w6ordbook")
        return;
    auto pane = std::make_unique<TBookPane>();
    // On this return, or the one below, the unique_ptr still owns the pane and frees it.
    if (!pane->Book().Configure(layouts()) || !pane->Book().SnapshotTable())
        return;
    TTableForm *orders = Table(*pane->Book().SnapshotTable());
    if (!orders)
        return;
    if (form_ && node_) {
        // The key is the node's caption in the local 8-bit encoding; KeepWindows must be given the
        // same text as its name, or the instrument is not found again.
        const auto &remembered = form_->RememberedSession().BookInstruments;
        if (const auto it = remembered.find(node_->text(0).toLocal8Bit().toStdString()); it != remembered.end())
            pane->PreferInstrument(QString::fromLocal8Bit(it->second));
    }
    // Ownership leaves the unique_ptr here for the order list's window; the QPointer turns null
    // once the pane is destroyed.
    bookPane_ = pane.release();
    orders->AddSidePane(bookPane_);
}

void TGuiListener::applyToBook(size_t index, const uint8_t *data, size_t size)
{
    if (bookPane_)
        bookPane_->Book().Apply(index, data, size, std::chrono::system_clock::now());
}

// A hidden pane is not redrawn, though applyToBook keeps feeding its book.
void TGuiListener::refreshBook()
{
    if (bookPane_ && bookPane_->isVisible())
        bookPane_->Refresh();
}

void TGuiListener::KeepWindows(const std::string &name, TSession &session) const
{
    if (statsForm_)
        session.Statistics[name] = statsForm_->saveGeometry();
    // With no instrument chosen, an entry already in the session stays untouched.
    if (bookPane_ && !bookPane_->Instrument().isEmpty())
        session.BookInstruments[name] = bookPane_->Instrument().toLocal8Bit().toStdString();
}

TBookPane *TGuiListener::BookPane() const
{
    return bookPane_;
}

} // namespace glintor
