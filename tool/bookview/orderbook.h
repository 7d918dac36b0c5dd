// The order book of an order-book stream, aggregated by instrument and price
// level, and the checks that the stream keeps to the rules of a book: no
// crossed book (a best bid at or above the best ask), no log entry for an
// order the book does not know, no revision going backwards in the log.
//
// The stream delivers the book's snapshot table (one row per order: replID
// is the order, replAct marks it removed) and then the order log (orderId,
// action 0 added, 1 changed, 2 removed); both carry the order's isin, side
// (1 buys, -1 sells), price and the quantity left.  Used on the
// user-interface thread only.
#pragma once

#include "glintortable/tablelayout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace glintor {

class TOrderBook {
public:
    enum class TCheck { Crossed, UnknownOrder, RevisionBack };
    struct TIssue {
        std::chrono::system_clock::time_point Time;
        TCheck Check;
        std::string Text;
    };
    struct TLevel {
        int64_t BidQty = 0;
        int64_t BidOrders = 0;
        int64_t AskQty = 0;
        int64_t AskOrders = 0;
    };
    // Price levels of one instrument by price, in price units (1e-6).
    using TLadder = std::map<int64_t, TLevel>;
    static constexpr int64_t kPriceUnits = 1'000'000;
    // The issues kept for the view; older ones are only counted.
    static constexpr size_t kKeptIssues = 200;

    // Finds the snapshot table and the log among the stream's tables by
    // their fields; false when the stream has neither.
    bool Configure(const std::vector<TTableLayout> &tables);
    // Forgets every order and issue (a new life of the stream).
    void Reset();

    // A record of table `table`, as the stream delivered it.
    void Apply(size_t table, const uint8_t *data, size_t size, std::chrono::system_clock::time_point now);

    std::optional<size_t> SnapshotTable() const { return snapshot_ ? std::optional(snapshot_->table) : std::nullopt; }
    const std::map<std::string, TLadder> &Ladders() const { return ladders_; }
    size_t OrderCount() const { return orders_.size(); }
    const std::set<std::string> &Crossed() const { return crossed_; }
    const std::deque<TIssue> &Issues() const { return issues_; }
    size_t IssueCount(TCheck check) const { return counts_[static_cast<size_t>(check)]; }
    // Grows with every change of the book or its issues.
    uint64_t Version() const { return version_; }
    // Grows when an instrument comes into the book or leaves it, so a view
    // lists the instruments again only then.
    uint64_t InstrumentsVersion() const { return instrumentsVersion_; }

private:
    struct Fields {
        size_t table = 0;
        uint32_t size = 0;
        uint32_t id = 0, revision = 0, isin = 0, isinSize = 0, side = 0, price = 0, qty = 0;
        std::string sideType, qtyType, idType;
        std::optional<uint32_t> act;    // the snapshot's replAct
        std::optional<uint32_t> action; // the log's action
        std::string actionType;
    };
    struct Order {
        std::string isin;
        int side = 0;
        int64_t price = 0;
        int64_t qty = 0;
    };
    static std::optional<Fields> find(const TTableLayout &layout, size_t table, const char *idName,
                                      const char *actName);
    Order read(const Fields &fields, const uint8_t *data) const;
    void place(int64_t id, const Order &order, std::chrono::system_clock::time_point now);
    void remove(int64_t id, std::chrono::system_clock::time_point now);
    void add(const Order &order, int sign);
    void checkCrossed(const std::string &isin, std::chrono::system_clock::time_point now);
    void issue(TCheck check, std::string text, std::chrono::system_clock::time_point now);

    std::optional<Fields> snapshot_;
    std::optional<Fields> log_;
    std::optional<int64_t> lastLogRevision_;
    std::unordered_map<int64_t, Order> orders_;
    std::map<std::string, TLadder> ladders_;
    std::set<std::string> crossed_;
    std::deque<TIssue> issues_;
    size_t counts_[3] = {};
    uint64_t version_ = 0;
    uint64_t instrumentsVersion_ = 0;
};

// A price in units as text: "101.25".
std::string PriceText(int64_t units);

} // namespace glintor
