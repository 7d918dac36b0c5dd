/*
 * Keeps the orders of a stream by id and, summed from them, a ladder of quantities and order
 * counts per instrument and price. Configure matches tables by field names and stores their
 * offsets; until it has found a table, Apply ignores the records. Apply reads one record and hands
 * it to place or remove, which change orders_ and the ladders together through add and then look
 * for a cross. The ladders hold no data of their own, so an order must leave them with exactly the
 * values it entered with.
 */
#include "orderbook.h"

#include "codecs/fieldcodecs.h"

#include <cmath>
#include <cstring>

namespace glintor {
namespace {

const TFieldExtractor *field(const TTableLayout &layout, const char *name)
{
    // A field that runs past the end of the record counts as absent, so find does not match a
    // table that has one.
    for (const TFieldExtractor &f : layout.Fields)
        if (f.Name == name && f.Offset + f.Size <= layout.DataSize)
            return &f;
    return nullptr;
}

} // namespace

std::string PriceText(int64_t units)
{
    const bool negative = units < 0;
    // Negating in unsigned arithmetic gives INT64_MIN a magnitude too, where negating the signed
    // value would overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    std::string fraction = std::to_string(magnitude % TOrderBook::kPriceUnits);
    // The remainder is below 1,000,000, so it has at most six digits and the padding count cannot
    // go below zero. For 50000 units the text becomes "050000", is cut to "05" and gives "0.05".
    fraction.insert(0, 6 - fraction.size(), '0');
    while (fraction.size() > 2 && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / TOrderBook::kPriceUnits) + "." + fraction;
}

std::optional<TOrderBook::Fields> TOrderBook::find(const TTableLayout &layout, size_t table, const char *idName,
                                                   const char *actName)
{
    const TFieldExtractor *id = field(layout, idName), *revision = field(layout, "replRev"),
                          *isin = field(layout, "isin"), *side = field(layout, "side"),
                          *price = field(layout, "price"), *qty = field(layout, "qty"),
                          *act = field(layout, actName);
    // A table matches only with all seven fields present, because read and Apply use the offsets
    // without asking again.
    if (!id || !revision || !isin || !side || !price || !qty || !act)
        return std::nullopt;
    Fields f;
    f.table = table;
    f.size = layout.DataSize;
    f.id = id->Offset;
    f.idType = id->FieldType;
    f.revision = revision->Offset;
    f.isin = isin->Offset;
    f.isinSize = isin->Size;
    f.side = side->Offset;
    f.sideType = side->FieldType;
    f.price = price->Offset;
    f.qty = qty->Offset;
    f.qtyType = qty->FieldType;
    // Exactly one of action and act is set, and Apply tells log records from snapshot records by
    // that.
    if (std::string(actName) == "action") {
        f.action = act->Offset;
        f.actionType = act->FieldType;
    } else {
        f.act = act->Offset;
    }
    return f;
}

bool TOrderBook::Configure(const std::vector<TTableLayout> &tables)
{
    snapshot_.reset();
    log_.reset();
    for (size_t i = 0; i < tables.size(); ++i) {
        // The log names its order; the snapshot's rows are the orders.
        if (!log_)
            if (auto f = find(tables[i], i, "orderId", "action")) {
                log_ = f;
                continue;
            }
        // A further table with an orderId is kept from being taken for the snapshot. When find
        // fails here, snapshot_ stays empty and the next table is tried.
        if (!snapshot_ && !field(tables[i], "orderId"))
            snapshot_ = find(tables[i], i, "replID", "replAct");
    }
    // Orders held so far came from the former tables, so they go even when no table was found.
    Reset();
    return snapshot_ || log_;
}

void TOrderBook::Reset()
{
    orders_.clear();
    ladders_.clear();
    crossed_.clear();
    issues_.clear();
    std::fill(std::begin(counts_), std::end(counts_), 0);
    lastLogRevision_.reset();
    // The versions grow instead of starting over, so a view that remembers an earlier number still
    // sees a change.
    ++version_;
    ++instrumentsVersion_;
}

TOrderBook::Order TOrderBook::read(const Fields &f, const uint8_t *data) const
{
    Order order;
    const char *isin = reinterpret_cast<const char *>(data + f.isin);
    // The text may fill the whole field without a zero byte, so the field's size bounds the
    // search.
    order.isin.assign(isin, strnlen(isin, f.isinSize));
    order.side = ReadInt(f.sideType, data + f.side) > 0 ? 1 : -1;
    // Rounding to whole units makes equal prices the same map key even when the product falls just
    // beside the integer. A decimal that cannot be read counts as price 0.
    order.price = std::llround(DecimalToFloat(data + f.price).value_or(0.0) * kPriceUnits);
    order.qty = ReadInt(f.qtyType, data + f.qty);
    return order;
}

void TOrderBook::add(const Order &order, int sign)
{
    // A sign of +1 enters the order and -1 takes it out again. Bids of 5 and 3 at one price make
    // BidQty 8 and BidOrders 2; taking out the first leaves 3 and 1.
    auto [at, isNew] = ladders_.try_emplace(order.isin);
    if (isNew)
        ++instrumentsVersion_;
    TLadder &ladder = at->second;
    TLevel &level = ladder[order.price];
    if (order.side > 0) {
        level.BidQty += sign * order.qty;
        level.BidOrders += sign;
    } else {
        level.AskQty += sign * order.qty;
        level.AskOrders += sign;
    }
    // Order counts decide, not quantities, so an order with quantity 0 still keeps its level.
    if (level.BidOrders == 0 && level.AskOrders == 0)
        ladder.erase(order.price);
    // An instrument without levels leaves the map, and the references above are invalid from then
    // on. Replacing an instrument's only order passes through here and creates the ladder again,
    // which raises instrumentsVersion_ twice.
    if (ladder.empty()) {
        ladders_.erase(at);
        ++instrumentsVersion_;
    }
}

void TOrderBook::place(int64_t id, const Order &order, std::chrono::system_clock::time_point now)
{
    std::optional<std::string> before;
    if (const auto it = orders_.find(id); it != orders_.end()) {
        before = it->second.isin;
        // The stored order must leave the ladder before it is overwritten, since its old price and
        // quantity are needed to undo it.
        add(it->second, -1);
        it->second = order;
    } else {
        orders_.emplace(id, order);
    }
    add(order, +1);
    // Checked only after the old order is out and the new one is in, so the state between the two
    // is not reported.
    checkCrossed(order.isin, now);
    // An order that moved to another instrument may have ended a cross in the one it left.
    if (before && *before != order.isin)
        checkCrossed(*before, now);
}

void TOrderBook::remove(int64_t id, std::chrono::system_clock::time_point now)
{
    const auto it = orders_.find(id);
    if (it == orders_.end())
        return;
    // Copied because erasing the order destroys the string that the check still needs.
    const std::string isin = it->second.isin;
    add(it->second, -1);
    orders_.erase(it);
    checkCrossed(isin, now);
}

void TOrderBook::checkCrossed(const std::string &isin, std::chrono::system_clock::time_point now)
{
    // The map is sorted by price, so the first level with bids from the top is the best bid and
    // the first with asks from the bottom the best ask. A book with one side empty is not crossed;
    // a bid at 100 against an ask at 99 is.
    std::optional<int64_t> bid, ask;
    if (const auto it = ladders_.find(isin); it != ladders_.end()) {
        for (auto level = it->second.rbegin(); level != it->second.rend() && !bid; ++level)
            if (level->second.BidOrders > 0)
                bid = level->first;
        for (auto level = it->second.begin(); level != it->second.end() && !ask; ++level)
            if (level->second.AskOrders > 0)
                ask = level->first;
    }
    const bool crossed = bid && ask && *bid >= *ask;
    // Reported when the book crosses, not again while it stays crossed.
    if (crossed && crossed_.insert(isin).second)
        issue(TCheck::Crossed, "crossed book: " + isin + " best bid " + PriceText(*bid) + " >= best ask " + PriceText(*ask),
              now);
    else if (!crossed)
        crossed_.erase(isin);
}

void TOrderBook::issue(TCheck check, std::string text, std::chrono::system_clock::time_point now)
{
    // Counted apart from the list, so the totals go on growing after old issues are dropped.
    ++counts_[static_cast<size_t>(check)];
    issues_.push_back({now, check, std::move(text)});
    if (issues_.size() > kKeptIssues)
        issues_.pop_front();
}

void TOrderBook::Apply(size_t table, const uint8_t *data, size_t size, std::chrono::system_clock::time_point now)
{
    const Fields *f = snapshot_ && snapshot_->table == table ? &*snapshot_
                      : log_ && log_->table == table         ? &*log_
                                                             : nullptr;
    if (!f || !data || size < f->size)
        return;
    // Raised for every accepted record, even one that leaves the book as it was, such as the
    // removal of an unknown order.
    ++version_;
    int64_t id = 0, revision = 0;
    std::memcpy(&revision, data + f->revision, sizeof revision);
    id = ReadInt(f->idType, data + f->id);
    if (f->act) {
        int64_t act = 0;
        std::memcpy(&act, data + *f->act, sizeof act);
        if (act != 0)
            remove(id, now);
        else
            place(id, read(*f, data), now);
        return;
    }
    // Equal revisions pass, and a record that goes back is reported but still applied.
    if (lastLogRevision_ && revision < *lastLogRevision_)
        issue(TCheck::RevisionBack,
              "revision going backwards in the log: " + std::to_string(revision) + " after " +
                  std::to_string(*lastLogRevision_),
              now);
    // The latest revision is kept, not the highest: after 10, 7, 8 only the 7 is reported.
    lastLogRevision_ = revision;
    const int64_t action = ReadInt(f->actionType, data + *f->action);
    if (action != 0 && orders_.find(id) == orders_.end()) {
        issue(TCheck::UnknownOrder,
              "order " + std::to_string(id) + (action == 2 ? " removed" : " changed") +
                  " in the log is not in the book",
              now);
        // A change to an unknown order goes on and is placed as a new one, so later entries for it
        // find it in the book.
        if (action == 2)
            return;
    }
    if (action == 2)
        remove(id, now);
    else
        place(id, read(*f, data), now);
}

} // namespace glintor
