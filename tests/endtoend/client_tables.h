// What a client of `morva stream` or `morva book` holds after applying its
// JSON output lines in order, and how two such holdings differ, in words.
//
// A stream: each record replaces the row of its table with the same replID
// (every field), a record whose action is not 0 removes it, "clear-deleted"
// drops the table's rows below its revision, "lifenum" empties every table.
//
// An order book: the live orders by id with the instrument, side, price and
// quantity left.  Each "open" starts a whole book again; the snapshot table
// "orders" sets or (with an action) removes an order, the log "orders_log"
// sets one, or removes it with log action 2.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace endtoend {

struct Row {
    int64_t revision = 0;
    nlohmann::json fields;
    bool operator==(const Row &) const = default;
};

// table -> replID -> row
using Tables = std::map<std::string, std::map<int64_t, Row>>;

class StreamTables {
public:
    // One output line; lines that are no JSON object are ignored.
    void apply(const nlohmann::json &line);
    const Tables &tables() const { return tables_; }
    // Records that did not come after the one before in their table (a
    // repeat or a step back), and the first of them in words.
    size_t disorder() const { return disorder_; }
    const std::string &firstDisorder() const { return firstDisorder_; }

private:
    Tables tables_;
    std::map<std::string, int64_t> lastRevision_;
    size_t disorder_ = 0;
    std::string firstDisorder_;
};

// The rows where `held` differs from `wanted`, field by field, in words
// (empty when equal): a row missing on one side, another revision, or the
// fields whose values differ.
std::string tablesDifference(const Tables &held, const Tables &wanted, size_t limit = 5);

struct BookOrder {
    std::string isin;
    int side = 0;      // 1 buys, -1 sells
    double price = 0;  // as the output prints it
    int64_t qty = 0;   // left to trade
    bool operator==(const BookOrder &) const = default;
};

using BookOrders = std::map<int64_t, BookOrder>;

class BookContent {
public:
    void apply(const nlohmann::json &line);
    const BookOrders &orders() const { return orders_; }

private:
    BookOrders orders_;
};

// The book a stream of the demo market implies: its live orders (status 0
// active or 1 partly filled) in the "orders" table with what is left of
// each.
BookOrders bookOfTrades(const Tables &trades);

// The orders where `held` differs from `wanted`, in words that name the
// two sides.
struct BookSides {
    const char *held = "the client";
    const char *wanted = "the stream";
};
std::string booksDifference(const BookOrders &held, const BookOrders &wanted, size_t limit = 5,
                            BookSides sides = {});

} // namespace endtoend
