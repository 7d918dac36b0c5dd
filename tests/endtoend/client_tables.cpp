/*
 * Rebuilds a client's state from JSON lines and puts into words how two such states differ. Lines
 * go one at a time, in printed order, into the stream tables or the order book, where a later line
 * replaces or removes what earlier ones left. The stream's tables can also be turned into a book,
 * so that a book client can be checked against a stream. Both comparisons walk the wanted side
 * first for missing or different entries, then the held side for surplus ones.
 */
#include "endtoend/client_tables.h"

#include <sstream>

#include "endtoend/notes.h"

namespace endtoend {
namespace {

using nlohmann::json;

// Lookups pass a null default for a missing field, so a missing or non-numeric value counts as 0
// instead of throwing.
int64_t integer(const json &value)
{
    return value.is_number() ? value.get<int64_t>() : 0;
}

// The first loop finds changed and missing fields, the second those only the client has.
std::string fieldsDifference(const json &held, const json &wanted)
{
    std::string out;
    for (const auto &[name, value] : wanted.items()) {
        const json got = held.contains(name) ? held[name] : json("(none)");
        if (got != value)
            out += (out.empty() ? "" : ", ") + name + " " + got.dump() + " in the client, " + value.dump() +
                   " in the stream";
    }
    for (const auto &[name, value] : held.items())
        if (!wanted.contains(name))
            out += (out.empty() ? "" : ", ") + name + " " + value.dump() + " only in the client";
    return out;
}

std::string orderText(const BookOrder &order)
{
    std::ostringstream out;
    // The price goes through the JSON writer because a stream's default six digits could make two
    // different prices look the same.
    out << order.isin << " side " << order.side << " price " << json(order.price).dump() << " qty " << order.qty;
    return out.str();
}

} // namespace

void StreamTables::apply(const json &line)
{
    if (!line.is_object())
        return;
    if (line.contains("event")) {
        const std::string event = line["event"];
        if (event == "lifenum") {
            // The last revisions go too, so numbering may start low again without counting as
            // disorder.
            tables_.clear();
            lastRevision_.clear();
        } else if (event == "clear-deleted") {
            const int64_t below = integer(line.value("rev", json()));
            // Strictly below: with rev 10 a row at revision 9 goes and one at 10 stays.
            std::erase_if(tables_[line.value("table", "")],
                          [&](const auto &row) { return row.second.revision < below; });
        }
        return;
    }
    if (!line.contains("table") || !line.contains("fields"))
        return;
    const std::string table = line["table"];
    const int64_t revision = integer(line["rev"]);
    const int64_t id = integer(line["fields"].value("replID", json()));
    auto last = lastRevision_.find(table);
    // The counter is raised only when the revision fails to grow, and its old value of 0 picks out
    // the first case for the text.
    if (last != lastRevision_.end() && revision <= last->second && disorder_++ == 0)
        firstDisorder_ = table + " revision " + std::to_string(revision) + " after " + std::to_string(last->second);
    // Stored even after a step back, so the next record is measured against this one: 5, 3, 4
    // counts one disorder, not two.
    lastRevision_[table] = revision;
    if (integer(line.value("action", json())) != 0)
        tables_[table].erase(id);
    else
        tables_[table][id] = Row{revision, line["fields"]};
}

std::string tablesDifference(const Tables &held, const Tables &wanted, size_t limit)
{
    Notes notes(limit);
    // Static, so that the lambda can return a reference to it for a table that one side lacks.
    static const std::map<int64_t, Row> none;
    auto rowsOf = [](const Tables &tables, const std::string &name) -> const std::map<int64_t, Row> & {
        auto found = tables.find(name);
        return found == tables.end() ? none : found->second;
    };
    // Collects the table names of both sides in sorted order. A table absent on one side is
    // compared as an empty one, so an empty table and no table are equal.
    std::map<std::string, bool> names;
    for (const auto &[name, rows] : wanted)
        names[name] = true;
    for (const auto &[name, rows] : held)
        names[name] = true;
    for (const auto &[name, unused] : names) {
        const auto &have = rowsOf(held, name);
        const auto &want = rowsOf(wanted, name);
        for (const auto &[id, row] : want) {
            const std::string where = name + " row " + std::to_string(id);
            auto found = have.find(id);
            // Only the first difference of a row is told: missing, then revision, then fields.
            // Rows at different revisions are not compared field by field.
            if (found == have.end())
                notes.add(where + " missing in the client (revision " + std::to_string(row.revision) +
                          " in the stream)");
            else if (found->second.revision != row.revision)
                notes.add(where + " at revision " + std::to_string(found->second.revision) + " in the client, " +
                          std::to_string(row.revision) + " in the stream");
            else if (found->second.fields != row.fields)
                notes.add(where + ": " + fieldsDifference(found->second.fields, row.fields));
        }
        for (const auto &[id, row] : have)
            if (!want.contains(id))
                notes.add(name + " row " + std::to_string(id) + " in the client at revision " +
                          std::to_string(row.revision) + ", not live in the stream");
    }
    return notes.text();
}

void BookContent::apply(const json &line)
{
    if (!line.is_object())
        return;
    if (line.value("event", "") == "open") {
        orders_.clear();
        return;
    }
    const std::string table = line.value("table", "");
    if (!line.contains("fields") || (table != "orders" && table != "orders_log"))
        return;
    const json &fields = line["fields"];
    const bool log = table == "orders_log";
    // A log record names its order in orderId; a snapshot record is keyed by its own replID.
    const int64_t id = integer(fields.value(log ? "orderId" : "replID", json()));
    // The two tables mark removal in different places: the log by action 2 inside its fields, the
    // snapshot by a non-zero action on the line itself.
    const bool removed = log ? integer(fields.value("action", json())) == 2 : integer(line.value("action", json())) != 0;
    if (removed) {
        orders_.erase(id);
        return;
    }
    orders_[id] = BookOrder{fields.value("isin", ""), static_cast<int>(integer(fields.value("side", json()))),
                            fields.value("price", 0.0), integer(fields.value("qty", json()))};
}

BookOrders bookOfTrades(const Tables &trades)
{
    BookOrders book;
    auto orders = trades.find("orders");
    if (orders == trades.end())
        return book;
    for (const auto &[id, row] : orders->second) {
        const int64_t status = integer(row.fields.value("status", json()));
        // Other statuses are not live orders. A missing status reads as 0 and so counts as active.
        if (status != 0 && status != 1)
            continue;
        // What is left is the quantity less the filled part: qty 10 with 4 filled gives 6.
        book[id] = BookOrder{row.fields.value("isin", ""), static_cast<int>(integer(row.fields.value("side", json()))),
                             row.fields.value("price", 0.0),
                             integer(row.fields.value("qty", json())) - integer(row.fields.value("filled", json()))};
    }
    return book;
}

std::string booksDifference(const BookOrders &held, const BookOrders &wanted, size_t limit, BookSides sides)
{
    Notes notes(limit);
    // The names of the sides come from the caller, so the same wording serves any pair of books.
    const std::string inHeld = std::string(" in ") + sides.held;
    const std::string inWanted = std::string(" in ") + sides.wanted;
    for (const auto &[id, order] : wanted) {
        auto found = held.find(id);
        if (found == held.end())
            notes.add("order " + std::to_string(id) + " (" + orderText(order) + ") missing" + inHeld);
        else if (!(found->second == order))
            notes.add("order " + std::to_string(id) + ": " + orderText(found->second) + inHeld + ", " +
                      orderText(order) + inWanted);
    }
    for (const auto &[id, order] : held)
        if (!wanted.contains(id))
            notes.add("order " + std::to_string(id) + " (" + orderText(order) + ")" + inHeld + ", not" + inWanted);
    return notes.text();
}

} // namespace endtoend
