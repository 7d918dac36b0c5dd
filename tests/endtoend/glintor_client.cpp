/*
 * Drives Glintor's main form from the test and reads back what it holds, table rows as cell texts
 * and the order book as one text per price level. open() connects, adds the two streams and shows
 * their tables; from then on poll() turns changes of stream state and record count into moments.
 * The readers find a stream by its place in the object tree, trades first and book second, so the
 * order of adding matters. The difference functions set these readings against the tables and
 * orders of a replay, and freshTrades() comes last because it gives up the connection the others
 * read.
 */
#include "endtoend/glintor_client.h"

#include <cmath>

#include "bookview/bookpane.h"
#include "bookview/orderbook.h"
#include "glintormain/glintorform.h"
#include "glintormain/guilistener.h"
#include "glintormain/objectnode.h"
#include "glintortable/tableform.h"

#include "endtoend/event_wait.h"
#include "endtoend/notes.h"

#include <QListWidget>
#include <QTreeWidget>

namespace endtoend {
namespace {

using glintor::TObjectPhase;

// The client's levels and the replay's both go through this format, so equal numbers give equal
// texts and a level can be compared as a string. A bid of 10 in 2 orders with no ask reads "bid
// 10/2, ask 0/0".
std::string levelText(int64_t bidQty, int64_t bidOrders, int64_t askQty, int64_t askOrders)
{
    return "bid " + std::to_string(bidQty) + "/" + std::to_string(bidOrders) + ", ask " + std::to_string(askQty) +
           "/" + std::to_string(askOrders);
}

const char *phaseName(TObjectPhase phase)
{
    switch (phase) {
    case TObjectPhase::Connecting: return "connecting";
    case TObjectPhase::Snapshot: return "snapshot";
    case TObjectPhase::Online: return "online";
    case TObjectPhase::Closed: return "closed";
    case TObjectPhase::Error: return "error";
    case TObjectPhase::Disconnected: return "disconnected";
    }
    return "?";
}

// Reads each table form under a stream's node, keyed by table name and then by row id. A null node
// gives no tables, and children that carry no table form are passed over.
ShownTables tablesOf(QTreeWidgetItem *node)
{
    ShownTables out;
    for (int i = 0; node && i < node->childCount(); ++i) {
        const glintor::TTableForm *table = glintor::TableOf(node->child(i));
        if (!table)
            continue;
        const glintor::TDataList &rows = table->Records();
        auto &shown = out[table->TableName()];
        for (size_t row = 0; row < rows.Count(); ++row) {
            ShownRow item;
            for (uint32_t field = 0; field < rows.FieldCount(); ++field)
                item.cells.push_back(rows.GetCellText(row, field));
            // replID and replRev lead every replicated table.
            item.revision = item.cells.size() > 1 ? std::atoll(item.cells[1].c_str()) : 0;
            // The key is read from the cells before the assignment empties them, as std::move by
            // itself moves nothing. Two rows with the same id would leave only the later one.
            shown[item.cells.empty() ? 0 : std::atoll(item.cells[0].c_str())] = std::move(item);
        }
    }
    return out;
}

} // namespace

// Adds up single orders into quantity and order count per price and side, the form in which the
// book pane keeps them.
Ladders laddersOf(const BookOrders &orders)
{
    struct Level {
        int64_t bidQty = 0, bidOrders = 0, askQty = 0, askOrders = 0;
    };
    std::map<std::string, std::map<int64_t, Level>> levels;
    for (const auto &[id, order] : orders) {
        // Prices become whole units so that they can be exact map keys. Rounding matters: with 100
        // units, 1.15 as a double times 100 comes out just below 115, and cutting it off would put
        // the order on level 114.
        Level &level = levels[order.isin][std::llround(order.price * glintor::TOrderBook::kPriceUnits)];
        (order.side > 0 ? level.bidQty : level.askQty) += order.qty;
        ++(order.side > 0 ? level.bidOrders : level.askOrders);
    }
    Ladders out;
    for (const auto &[isin, ladder] : levels)
        for (const auto &[price, level] : ladder)
            out[isin][price] = levelText(level.bidQty, level.bidOrders, level.askQty, level.askOrders);
    return out;
}

std::string laddersDifference(const Ladders &held, const Ladders &wanted, size_t limit)
{
    Notes notes(limit);
    // A missing instrument and a missing price both read "nothing", which levelText() does not
    // produce, so an absent level differs from a present one. The return type is spelled out
    // because the branches return a literal and a string.
    auto at = [](const Ladders &ladders, const std::string &isin, int64_t price) -> std::string {
        auto ladder = ladders.find(isin);
        if (ladder == ladders.end())
            return "nothing";
        auto level = ladder->second.find(price);
        return level == ladder->second.end() ? "nothing" : level->second;
    };
    // Serves as a sorted set, the union of both sides' levels: a level that only one side holds is
    // compared too, and a shared one is told once.
    std::map<std::pair<std::string, int64_t>, bool> keys;
    for (const Ladders *side : {&held, &wanted})
        for (const auto &[isin, ladder] : *side)
            for (const auto &[price, level] : ladder)
                keys[{isin, price}] = true;
    for (const auto &[key, unused] : keys) {
        const std::string have = at(held, key.first, key.second);
        const std::string want = at(wanted, key.first, key.second);
        if (have != want)
            notes.add(key.first + " at " + glintor::PriceText(key.second) + ": " + have + " in the client, " + want +
                      " in the stream");
    }
    return notes.text();
}

// Compares which rows exist and at which revision, not their other cells; shownDifference() does
// that against a second reading from Glintor.
std::string keysDifference(const ShownTables &shown, const Tables &wanted, size_t limit)
{
    Notes notes(limit);
    for (const auto &[name, rows] : wanted) {
        auto table = shown.find(name);
        for (const auto &[id, row] : rows) {
            // The test for end() must come first, as the iterator is read right after it.
            if (table == shown.end() || !table->second.contains(id))
                notes.add(name + " row " + std::to_string(id) + " missing in the client (revision " +
                          std::to_string(row.revision) + " in the stream)");
            else if (table->second.at(id).revision != row.revision)
                notes.add(name + " row " + std::to_string(id) + " at revision " +
                          std::to_string(table->second.at(id).revision) + " in the client, " +
                          std::to_string(row.revision) + " in the stream");
        }
    }
    // The first pass goes by the wanted rows and cannot meet a surplus one, such as a deleted
    // order still shown, so this one goes by the shown rows.
    for (const auto &[name, rows] : shown) {
        auto table = wanted.find(name);
        for (const auto &[id, row] : rows)
            if (table == wanted.end() || !table->second.contains(id))
                notes.add(name + " row " + std::to_string(id) + " in the client at revision " +
                          std::to_string(row.revision) + ", not live in the stream");
    }
    return notes.text();
}

std::string shownDifference(const ShownTables &held, const ShownTables &wanted, size_t limit)
{
    Notes notes(limit);
    for (const auto &[name, rows] : wanted) {
        auto table = held.find(name);
        for (const auto &[id, row] : rows) {
            if (table == held.end() || !table->second.contains(id)) {
                notes.add(name + " row " + std::to_string(id) + " missing in the client");
                continue;
            }
            const ShownRow &have = table->second.at(id);
            std::string cells;
            // Runs to the length of the longer row, so a column that one side lacks is told as
            // "(none)" and not read past the end. Rows 7, 3 and 7, 4 give "column 1 '3' in the
            // client, '4' in a fresh replay".
            for (size_t i = 0; i < std::max(have.cells.size(), row.cells.size()); ++i) {
                const std::string a = i < have.cells.size() ? have.cells[i] : "(none)";
                const std::string b = i < row.cells.size() ? row.cells[i] : "(none)";
                if (a != b)
                    cells += (cells.empty() ? "" : ", ") + ("column " + std::to_string(i) + " '" + a +
                                                            "' in the client, '" + b + "' in a fresh replay");
            }
            if (!cells.empty())
                notes.add(name + " row " + std::to_string(id) + ": " + cells);
        }
    }
    for (const auto &[name, rows] : held) {
        auto table = wanted.find(name);
        for (const auto &[id, row] : rows)
            if (table == wanted.end() || !table->second.contains(id))
                notes.add(name + " row " + std::to_string(id) + " in the client, not in a fresh replay");
    }
    return notes.text();
}

GlintorClient::GlintorClient(std::string connectUrl) : connectUrl_(std::move(connectUrl))
{
    glintor::testing::app();
    // Answers are queued ahead of the calls that use them, in a fixed order: this one, then the
    // address from connect(), then one URL per stream.
    prompt_.answers.push_back(glintor::testing::Answer("subsystems=mq,replclient;log=std"));
    form_ = std::make_unique<glintor::TGlintorForm>(prompt_.Prompt());
}

GlintorClient::~GlintorClient() = default;

// The form has one call for both connecting and disconnecting, so this is for a form that is not
// connected; freshTrades() makes that call once by itself first.
void GlintorClient::connect()
{
    prompt_.answers.push_back(glintor::testing::Answer(connectUrl_));
    form_->doConnectDisconnect();
}

bool GlintorClient::open(std::string &why)
{
    connect();
    if (!form_->Connection()) {
        why = "Glintor did not connect to " + connectUrl_;
        return false;
    }
    // The order fixes the indexes used below: trades() reads top-level node 0, and book() reads
    // stream 1.
    for (const char *url : {kTrades, kBook}) {
        prompt_.answers.push_back(glintor::testing::Answer(url));
        form_->AddStreamBtnClick();
    }
    auto tablesBuilt = [&] {
        for (int i = 0; i < 2; ++i) {
            QTreeWidgetItem *node = form_->ObjectTree()->topLevelItem(i);
            // Being online is not enough: the loop after the wait opens the windows from the
            // node's children, so each stream needs at least one.
            if (!node || !stream(i) || stream(i)->Status().Phase() != TObjectPhase::Online || node->childCount() == 0)
                return false;
        }
        return true;
    };
    if (!runEventsUntil(tablesBuilt, std::chrono::seconds(60))) {
        why = "Glintor's streams did not come online: " + states();
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *node = form_->ObjectTree()->topLevelItem(i);
        for (int j = 0; j < node->childCount(); ++j)
            if (glintor::TTableForm *table = glintor::TableOf(node->child(j))) {
                table->show();
                // Counted here so that the test can later compare it with openWindows() and see
                // whether a fault closed a window.
                ++windowsOpened_;
            }
    }
    // The wait above has just seen both streams online, so the first poll() can already note a
    // drop. The size also sets how many streams poll() reads, none before this point.
    wasOnline_.assign(2, true);
    return true;
}

glintor::TGuiListener *GlintorClient::stream(int index) const
{
    QTreeWidgetItem *node = form_->ObjectTree()->topLevelItem(index);
    return node ? glintor::StreamOf(node) : nullptr;
}

void GlintorClient::poll()
{
    const Clock::time_point now = Clock::now();
    uint64_t total = 0;
    for (int i = 0; i < static_cast<int>(wasOnline_.size()); ++i) {
        const glintor::TGuiListener *listener = stream(i);
        const bool online = listener && listener->Status().Phase() == TObjectPhase::Online;
        // Only the step from online to not online is noted, so a stream that stays down for many
        // polls gives one moment. Both streams dropping in the same poll share now, and
        // Moments::add() keeps it once.
        if (wasOnline_[i] && !online)
            downs_.add(now);
        wasOnline_[i] = online;
        if (listener)
            total += listener->Status().TotalRecords();
    }
    // One sum covers both streams, so news on either marks a moment. The time noted is that of the
    // poll, not of the record's arrival.
    if (total != lastTotal_)
        records_.add(now);
    lastTotal_ = total;
}

bool GlintorClient::everyStreamOnline() const
{
    for (int i = 0; i < 2; ++i)
        if (!stream(i) || stream(i)->Status().Phase() != TObjectPhase::Online)
            return false;
    return true;
}

std::string GlintorClient::states() const
{
    std::string out;
    const auto now = glintor::TObjectStatus::Clock::now();
    // Goes by the nodes there are rather than by two, so it can also describe an open() that
    // failed halfway.
    for (int i = 0; i < form_->ObjectTree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = form_->ObjectTree()->topLevelItem(i);
        const glintor::TGuiListener *listener = stream(i);
        out += (i ? "; " : "") + node->text(0).toStdString() + ": " +
               (listener ? std::string(phaseName(listener->Status().Phase())) + " (" +
                               listener->Status().Text(now) + ")"
                         : std::string("no stream"));
    }
    return out.empty() ? "no stream nodes" : out;
}

std::string GlintorClient::logTail(int lines) const
{
    std::string out;
    const int count = form_->LogList()->count();
    // A log shorter than lines is given whole, as the start never falls below 0.
    for (int i = std::max(0, count - lines); i < count; ++i)
        out += form_->LogList()->item(i)->text().toStdString() + "\n";
    return out;
}

size_t GlintorClient::openWindows() const
{
    return form_->OpenTables().size();
}

ShownTables GlintorClient::trades() const
{
    return tablesOf(form_->ObjectTree()->topLevelItem(0));
}

Ladders GlintorClient::book() const
{
    Ladders out;
    const glintor::TGuiListener *listener = stream(1);
    glintor::TBookPane *pane = listener ? listener->BookPane() : nullptr;
    if (!pane)
        return out;
    for (const auto &[isin, ladder] : pane->Book().Ladders())
        for (const auto &[price, level] : ladder)
            if (level.BidOrders != 0 || level.AskOrders != 0)
                out[isin][price] = levelText(level.BidQty, level.BidOrders, level.AskQty, level.AskOrders);
    return out;
}

// Reads the trades over a new connection, which replaces the one the faults ran against; whatever
// is wanted from the old one, such as trades(), must be read before. why is written only on
// failure, so the caller passes it in empty.
ShownTables GlintorClient::freshTrades(const Tables &wanted, Millis timeout, std::string &why)
{
    form_->doConnectDisconnect();
    // With no entries left poll() looks at no stream, so this deliberate disconnect is not taken
    // for a drop.
    wasOnline_.clear();
    connect();
    if (!form_->Connection()) {
        why = "Glintor did not connect again to " + connectUrl_;
        return {};
    }
    prompt_.answers.push_back(glintor::testing::Answer(kTrades));
    form_->AddStreamBtnClick();
    // The phase is asked before the tables are compared, which spares the costly part while the
    // stream is still loading.
    auto complete = atMostEvery(std::chrono::milliseconds(500), [&] {
        return stream(0) && stream(0)->Status().Phase() == TObjectPhase::Online &&
               keysDifference(trades(), wanted, 1).empty();
    });
    // On a timeout the rows read so far are still returned, with why telling the state and what
    // differs.
    if (!runEventsUntil(complete, timeout))
        why = "a fresh replay in Glintor: " + states() + "; " + keysDifference(trades(), wanted);
    return trades();
}

} // namespace endtoend
