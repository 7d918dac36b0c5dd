// Glintor on the offscreen platform as one client of the end-to-end test:
// its main window connected to the router, the trades stream and the order
// book open with every table window shown.  Polled from the test's event
// loop, it notes when records arrive and when a stream's node stops showing
// "online"; at the end it gives its tables cell by cell and its book level
// by level, and reads the trades stream again as a fresh client.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "endtoend/client_tables.h"
#include "endtoend/fault_timing.h"
#include "tool/guitest.h"

namespace glintor {
class TGlintorForm;
class TGuiListener;
} // namespace glintor

namespace endtoend {

// A table as the window shows it: replID -> revision and every cell's text.
struct ShownRow {
    int64_t revision = 0;
    std::vector<std::string> cells;
    bool operator==(const ShownRow &) const = default;
};
using ShownTables = std::map<std::string, std::map<int64_t, ShownRow>>;

// Book levels: instrument -> price in units of 1e-6 -> "bid qty/orders, ask
// qty/orders".
using Ladders = std::map<std::string, std::map<int64_t, std::string>>;
Ladders laddersOf(const BookOrders &orders);
std::string laddersDifference(const Ladders &held, const Ladders &wanted, size_t limit = 5);

// Whether `shown` holds the rows of `wanted` at their revisions and no
// other, in words (empty when it does).
std::string keysDifference(const ShownTables &shown, const Tables &wanted, size_t limit = 5);
std::string shownDifference(const ShownTables &held, const ShownTables &wanted, size_t limit = 5);

class GlintorClient {
public:
    static constexpr const char *kTrades = "w6repl://DEMO_TRADES";
    static constexpr const char *kBook = "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK";

    explicit GlintorClient(std::string connectUrl);
    ~GlintorClient();
    GlintorClient(const GlintorClient &) = delete;
    GlintorClient &operator=(const GlintorClient &) = delete;

    // Connects, adds both streams and, once their tables exist, shows every
    // table window; false (with `why`) when that did not come about.
    bool open(std::string &why);
    // Notes records and state changes; call it from the event loop.
    void poll();
    bool everyStreamOnline() const;
    const Moments &records() const { return records_; }
    const Moments &downs() const { return downs_; }
    // The node states in words, e.g. for a failure message.
    std::string states() const;
    // Its last log lines, one a line.
    std::string logTail(int lines = 15) const;
    // The shown table windows now, and when open() had shown them.
    size_t openWindows() const;
    size_t windowsOpened() const { return windowsOpened_; }

    ShownTables trades() const;
    // Of the order-book stream; empty without a book.
    Ladders book() const;
    // Disconnects (which closes every stream), connects again and adds the
    // trades stream alone, as a user starting afresh: its tables once they
    // hold `wanted`'s rows, or what they held after `timeout`.
    ShownTables freshTrades(const Tables &wanted, Millis timeout, std::string &why);

private:
    glintor::TGuiListener *stream(int index) const;
    void connect();

    std::string connectUrl_;
    glintor::testing::ScriptedPrompt prompt_;
    std::unique_ptr<glintor::TGlintorForm> form_;
    Moments records_;
    Moments downs_;
    std::vector<bool> wasOnline_;
    uint64_t lastTotal_ = 0;
    size_t windowsOpened_ = 0;
};

} // namespace endtoend
