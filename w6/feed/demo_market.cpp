/*
 * Plays a made-up market and writes it through three DatastreamWriters: orders and deals, a log of
 * order changes, and a book of live orders. setUp comes first, because it makes the builders and
 * clearings the other calls use. Each event changes live_, queues its records and leaves the
 * order's id in a set for the book; a refresh turns these sets into a snapshot tied to a log
 * revision. Deleted orders stay in deleted_ until a clearing has passed them. lock_ guards this
 * state, and the private helpers expect it to be held.
 */
#include "feed/demo_market.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "feed/demo_schemes.h"
#include "feed/table_clearing.h"
#include "scheme/scheme_text.h"
#include "w6sys.h"

namespace w6::feed {
namespace {

// The values index builders_, so they must follow the order in which setUpOnce fills it.
enum Builder { kOrders, kDeals, kBookOrders, kBookInfo, kLog };
enum LogAction { kAdded = 0, kChanged = 1, kRemoved = 2 };
enum Status { kActive = 0, kPartly = 1, kFilled = 2, kCancelled = 3 };

// How long one queued write of a market event waits for room in the
// window: the main loop stays responsive while the router is away, and the
// write stays queued.
constexpr int64_t kQueueWaitMs = 1000;

// Division truncates toward zero, so the minus sign is lost when the whole part is 0 and has to be
// added: -50 splits into 0 and 50 and becomes "-0.50", while -1234 keeps its sign in -12 and
// becomes "-12.34".
std::string centsText(int64_t cents)
{
    char text[32];
    int64_t whole = cents / 100;
    int64_t part = cents % 100;
    if (part < 0)
        part = -part;
    std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 && whole == 0 ? "-" : "",
                  static_cast<long long>(whole), static_cast<long long>(part));
    return text;
}

// Ids that stay unique when the feed is started again on the same streams.
int64_t idBase()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // A thousand ids for each millisecond: a restart begins above the earlier ids as long as the
    // clock does not go back and ids were used more slowly than that.
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() * 1000;
}

// The life number a stream has now, 0 when it has none yet.
uint32_t currentLife(jsCtx *js, const char *stream)
{
    natsMsg *msg = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    std::string subject = repl::schemeSubject(stream);
    if (js_GetLastMsg(&msg, js, stream, subject.c_str(), nullptr, &jerr) != NATS_OK)
        return 0;
    std::string text(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
    natsMsg_Destroy(msg);
    Scheme scheme;
    return schemeFromText(text, stream, scheme) == W6ERR_OK ? scheme.lifeNumber : 0;
}

// The repository bucket with `replicas` copies (0: as it is), made when
// missing.
kvStore *repositoryBucket(jsCtx *js, int replicas)
{
    kvStore *kv = nullptr;
    // A NATS key-value bucket is kept in a stream named KV_ plus the bucket name, which is how its
    // copies are counted and changed.
    std::string stream = std::string("KV_") + kRepository;
    int copies = replicasToKeep(js, stream, replicas);
    if (js_KeyValue(&kv, js, kRepository) != NATS_OK) {
        kvConfig config;
        kvConfig_Init(&config);
        config.Bucket = kRepository;
        config.History = 1;
        config.Replicas = copies;
        return js_CreateKeyValue(&kv, js, &config) == NATS_OK ? kv : nullptr;
    }
    jsStreamInfo *info = nullptr;
    jsErrCode jerr = static_cast<jsErrCode>(0);
    if (js_GetStreamInfo(&info, js, stream.c_str(), nullptr, &jerr) == NATS_OK) {
        if (info->Config->Replicas != copies) {
            // The configuration just read is edited and sent back, so the bucket's other settings
            // stay as they are.
            info->Config->Replicas = copies;
            jsStreamInfo *updated = nullptr;
            if (js_UpdateStream(&updated, js, info->Config, nullptr, &jerr) != NATS_OK) {
                kvStore_Destroy(kv);
                kv = nullptr;
            }
            jsStreamInfo_Destroy(updated);
        }
        jsStreamInfo_Destroy(info);
    }
    return kv;
}

uint32_t putRepository(kvStore *kv, const Scheme &scheme, const std::string &key)
{
    std::string text;
    uint32_t code = schemeToText(scheme, text);
    if (code == W6ERR_OK && kvStore_PutString(nullptr, kv, key.c_str(), text.c_str()) != NATS_OK)
        code = W6ERR_INTERNAL;
    return code;
}

} // namespace

std::string DemoMarket::instrumentCode(size_t index)
{
    char code[16];
    std::snprintf(code, sizeof code, "DEMO%08zu", index + 1);
    return code;
}

DemoMarket::DemoMarket(natsConnection *nc, jsCtx *js, size_t instrumentCount)
    : trades_(nc, js), book_(nc, js), log_(nc, js)
{
    int64_t base = idBase();
    nextOrder_ = base;
    nextDeal_ = base;
    nextLog_ = base;
    // At least one instrument is made, because randomOrder takes a remainder by their number.
    // Prices start at 100.00, rise by 73.45 and repeat after 135 instruments: index 1 gets 173.45
    // and index 135 gets 100.00 again.
    for (size_t i = 0; i < std::max<size_t>(1, instrumentCount); ++i) {
        instruments_.push_back(instrumentCode(i));
        lastPrice_[instruments_.back()] = 10000 + static_cast<int64_t>(i % 135) * 7345;
    }
}

// Tries at least once, since the deadline is looked at after an attempt, and returns the code of
// the last one. setUpOnce takes the lock itself, so it is free during the pauses.
uint32_t DemoMarket::setUp(uint32_t life, int replicas)
{
    // A cluster that has just started, or is choosing a leader for a
    // stream, refuses to place copies for a moment.  Every step below makes
    // or updates what is missing, so trying the whole again is safe.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        uint32_t code = setUpOnce(life, replicas);
        if (code == W6ERR_OK || std::chrono::steady_clock::now() >= giveUp)
            return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

uint32_t DemoMarket::setUpOnce(uint32_t life, int replicas)
{
    std::lock_guard<std::mutex> guard(lock_);
    struct Stream {
        DatastreamWriter &writer;
        Scheme (*scheme)(uint32_t);
        const char *name;
    } streams[] = {{trades_, tradesScheme, kTradesStream}, {book_, bookScheme, kBookStream},
                   {log_, logScheme, kLogStream}};
    // Names the step under way, so that after a failure it tells which stream or bucket was being
    // set up; success clears it.
    troubled_ = kRepository;
    kvStore *kv = repositoryBucket(trades_.jetStream(), replicas);
    if (kv == nullptr)
        return W6ERR_INTERNAL;
    std::unique_ptr<kvStore, void (*)(kvStore *)> bucket(kv, kvStore_Destroy);
    DatastreamWriter::Options options;
    options.replicas = replicas;
    life_ = life;
    for (Stream &stream : streams) {
        troubled_ = stream.name;
        uint32_t now = currentLife(stream.writer.jetStream(), stream.name);
        // A given life wins, then the stream's own, then 1: life 0 on a stream at 3 keeps 3, and
        // on a new stream gives 1.
        uint32_t wanted = life != 0 ? life : (now != 0 ? now : 1);
        // The stream is first adopted under its present life and then reset to the wanted one.
        // Writing the new life at once would, after a break before the purge, leave old records
        // under it, and the next attempt would see equal numbers and skip the reset.
        if (uint32_t code = stream.writer.create(stream.scheme(now != 0 ? now : wanted), options); code != W6ERR_OK)
            return code;
        if (now != 0 && now != wanted) {
            if (uint32_t code = stream.writer.reset(wanted); code != W6ERR_OK)
                return code;
        }
        life_ = wanted;
        if (uint32_t code = putRepository(kv, stream.writer.scheme(), stream.name); code != W6ERR_OK)
            return code;
    }
    troubled_ = kRepository;
    if (uint32_t code = putRepository(kv, orderServiceScheme(), kOrderServiceScheme); code != W6ERR_OK)
        return code;
    troubled_.clear();
    builders_.clear();
    // Added in the order of Builder. The tables come from the writers' schemes, so create has to
    // have run.
    builders_.emplace_back(trades_.scheme().tables[0]);
    builders_.emplace_back(trades_.scheme().tables[1]);
    builders_.emplace_back(book_.scheme().tables[0]);
    builders_.emplace_back(book_.scheme().tables[1]);
    builders_.emplace_back(log_.scheme().tables[0]);
    bookDue_.clear();
    bookWriting_ = false;
    orderClearing_ = std::make_unique<TableClearing>(trades_, 0);
    bookClearing_ = std::make_unique<TableClearing>(book_, 0);
    clearingBook_ = false;
    live_.clear();
    changedForBook_.clear();
    removedForBook_.clear();
    deleted_.clear();
    return W6ERR_OK;
}

int64_t DemoMarket::quote(const std::string &isin)
{
    int64_t &last = lastPrice_[isin];
    std::uniform_int_distribution<int64_t> move(-25, 25);
    // Moves at most 0.25 either way and never below 1.00, so prices stay positive however long the
    // feed runs.
    last = std::max<int64_t>(100, last + move(random_));
    return last;
}

uint32_t DemoMarket::writeOrder(int64_t id, const Order &order, int status, bool deleted, DatastreamWriter::Mark mark)
{
    RecordBuilder &b = builders_[kOrders];
    b.clear();
    b.setInt64At(0, id);
    // A deletion is another version of the record with this mark set; the clearing takes it out of
    // the stream later.
    b.setInt64At(16, deleted ? 1 : 0);
    b.set("isin", order.isin);
    b.set("side", std::to_string(order.side));
    b.set("price", centsText(order.priceCents));
    b.set("qty", std::to_string(order.qty));
    b.set("filled", std::to_string(order.filled));
    b.set("status", std::to_string(status));
    b.set("client", order.client);
    b.setNow("moment");
    if (order.client.empty())
        b.setNull("client");
    b.set("comment", deleted ? "removed" : "demo order");
    uint64_t revision = 0;
    uint32_t code = queued(trades_.queueRecord(0, id, b.message(), mark, &revision, kQueueWaitMs));
    // The revision holds even when the window was full, since the record keeps the place it was
    // given. startBookClearing drops the entry once a clearing has passed it.
    if (code == W6ERR_OK && deleted)
        deleted_[id] = revision;
    return code;
}

uint32_t DemoMarket::writeLog(int64_t id, const Order &order, int action)
{
    RecordBuilder &b = builders_[kLog];
    b.clear();
    int64_t entry = nextLog_++;
    b.setInt64At(0, entry);
    b.set("orderId", std::to_string(id));
    b.set("action", std::to_string(action));
    b.set("isin", order.isin);
    b.set("side", std::to_string(order.side));
    b.set("price", centsText(order.priceCents));
    b.set("qty", std::to_string(order.qty - order.filled));
    b.setNow("moment");
    // lastLogRevision_ is what the next book snapshot gives as its place in the log.
    return queued(log_.queueRecord(0, entry, b.message(), DatastreamWriter::Mark::None, &lastLogRevision_,
                                   kQueueWaitMs));
}

uint32_t DemoMarket::writeDeal(const std::string &isin, int64_t priceCents, int64_t qty, int64_t buy, int64_t sell,
                               DatastreamWriter::Mark mark)
{
    RecordBuilder &b = builders_[kDeals];
    b.clear();
    int64_t id = nextDeal_++;
    b.setInt64At(0, id);
    b.set("isin", isin);
    b.set("price", centsText(priceCents));
    b.set("qty", std::to_string(qty));
    b.set("buyOrder", std::to_string(buy));
    b.set("sellOrder", std::to_string(sell));
    b.set("amount", centsText(priceCents * qty));
    b.setNow("moment");
    return queued(trades_.queueRecord(1, id, b.message(), mark, nullptr, kQueueWaitMs));
}

uint32_t DemoMarket::addLocked(const Order &order, int64_t &id)
{
    id = nextOrder_++;
    live_[id] = order;
    changedForBook_.insert(id);
    if (uint32_t code = writeOrder(id, order, kActive, false, DatastreamWriter::Mark::None); code != W6ERR_OK)
        return code;
    return writeLog(id, order, kAdded);
}

uint32_t DemoMarket::removeLocked(int64_t id)
{
    auto it = live_.find(id);
    if (it == live_.end())
        return W6ERR_NOT_FOUND;
    Order order = it->second;
    live_.erase(it);
    // An id is in one of the two sets at most, so a snapshot has either the order or its deletion.
    changedForBook_.erase(id);
    removedForBook_.insert(id);
    if (uint32_t code = writeOrder(id, order, kCancelled, true, DatastreamWriter::Mark::None); code != W6ERR_OK)
        return code;
    return writeLog(id, order, kRemoved);
}

DemoMarket::Order DemoMarket::randomOrder()
{
    std::uniform_int_distribution<int> percent(0, 99);
    Order order;
    order.isin = instruments_[static_cast<size_t>(random_() % instruments_.size())];
    order.side = percent(random_) < 50 ? 1 : -1;
    // A buy order goes up to 0.19 below the quote and a sell order as much above: with a quote of
    // 100.00 and a draw of 7, 99.93 or 100.07.
    order.priceCents = quote(order.isin) + order.side * -(percent(random_) % 20);
    order.qty = 1 + percent(random_) * 10;
    order.client = "client" + std::to_string(percent(random_) % 7);
    return order;
}

uint32_t DemoMarket::open()
{
    std::lock_guard<std::mutex> guard(lock_);
    while (live_.size() < kOpeningOrders) {
        int64_t id = 0;
        if (uint32_t code = addLocked(randomOrder(), id); code != W6ERR_OK)
            return code;
    }
    return flushLocked();
}

uint32_t DemoMarket::queued(uint32_t code)
{
    // A timeout is turned into success so that an event of several writes goes on to its end;
    // stopping would leave, say, an order without its log entry.
    if (code != W6ERR_MQ_TIMEOUT)
        return code;
    behind_ = true; // still queued: it lands at the revision it was given
    return W6ERR_OK;
}

uint32_t DemoMarket::step()
{
    std::lock_guard<std::mutex> guard(lock_);
    behind_ = false;
    uint32_t code = stepLocked();
    // A timeout from here means the event is queued whole but the window was full; another call
    // makes a new event and does not repeat this one.
    return code == W6ERR_OK && behind_ ? W6ERR_MQ_TIMEOUT : code;
}

uint32_t DemoMarket::stepLocked()
{
    std::uniform_int_distribution<int> percent(0, 99);
    int roll = percent(random_);
    // Below the opening number an order is always added, which keeps live_ from being empty
    // further down as long as kOpeningOrders is above 0. Otherwise a roll under 45 adds, under 75
    // changes a price, under 90 removes and the rest makes a deal; from 500 orders on, rolls under
    // 45 change a price too.
    if (live_.size() < kOpeningOrders || (roll < 45 && live_.size() < 500)) {
        int64_t id = 0;
        return addLocked(randomOrder(), id);
    }
    // Any live order (walking the map to a random position would cost more
    // than the rest of the event at the feed's full rate).
    int64_t first = live_.begin()->first;
    uint64_t span = static_cast<uint64_t>(live_.rbegin()->first - first) + 1;
    // Takes a random id in the live range, then the next live id from there, which exists because
    // the highest one bounds the range. With ids 100, 103 and 110, an offset of 5 gives 105 and
    // picks 110; orders after a gap are picked more often.
    auto pick = live_.lower_bound(first + static_cast<int64_t>(random_() % span));
    int64_t id = pick->first;
    Order &order = pick->second;
    if (roll < 75) {
        order.priceCents = std::max<int64_t>(100, order.priceCents + (percent(random_) % 11) - 5);
        changedForBook_.insert(id);
        if (uint32_t code = writeOrder(id, order, order.filled > 0 ? kPartly : kActive, false,
                                       DatastreamWriter::Mark::None);
            code != W6ERR_OK)
            return code;
        return writeLog(id, order, kChanged);
    }
    if (roll < 90)
        return removeLocked(id);
    // A deal fills part of the order: the order's change and the deal are one
    // transaction.
    int32_t qty = std::max(1, (order.qty - order.filled) / 2);
    order.filled += qty;
    changedForBook_.insert(id);
    bool done = order.filled >= order.qty;
    Order copy = order;
    if (uint32_t code = writeOrder(id, copy, done ? kFilled : kPartly, false, DatastreamWriter::Mark::Begin);
        code != W6ERR_OK)
        return code;
    int64_t counter = nextOrder_ + 1000000000; // the other side is outside the demo
    // A buy order becomes the deal's buyOrder and the outside number its sellOrder; a sell order
    // goes the other way round. Commit closes the transaction that the order's record began, so
    // the two must follow each other in trades_.
    if (uint32_t code = writeDeal(copy.isin, copy.priceCents, qty, copy.side > 0 ? id : counter,
                                  copy.side > 0 ? counter : id, DatastreamWriter::Mark::Commit);
        code != W6ERR_OK)
        return code;
    if (uint32_t code = writeLog(id, copy, kChanged); code != W6ERR_OK)
        return code;
    return done ? removeLocked(id) : W6ERR_OK;
}

uint32_t DemoMarket::flush(int64_t waitMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    return flushLocked(waitMs);
}

// Each writer gets the whole waitMs, so with 1000 the call can take about 3 seconds. The first
// failure ends it, and the writers after it are not flushed.
uint32_t DemoMarket::flushLocked(int64_t waitMs)
{
    for (DatastreamWriter *writer : {&trades_, &log_, &book_}) {
        if (uint32_t code = writer->flush(waitMs); code != W6ERR_OK)
            return code;
    }
    return W6ERR_OK;
}

// Fills the trades stream in bulk, past the queue. The orders are complete (filled equals qty) and
// enter neither live_ nor the log nor the book, so later events do not touch them.
uint32_t DemoMarket::preload(uint64_t count)
{
    std::lock_guard<std::mutex> guard(lock_);
    RecordBuilder &b = builders_[kOrders];
    const std::vector<std::string> &isins = instruments_;
    for (uint64_t i = 0; i < count; ++i) {
        int64_t id = nextOrder_++;
        b.clear();
        b.setInt64At(0, id);
        b.set("isin", isins[i % isins.size()]);
        b.set("side", i % 2 == 0 ? "1" : "-1");
        b.set("price", centsText(10000 + static_cast<int64_t>(i % 5000)));
        b.set("qty", std::to_string(1 + i % 1000));
        b.set("filled", std::to_string(1 + i % 1000));
        b.set("status", std::to_string(kFilled));
        b.set("client", "preload");
        b.setNow("moment");
        b.set("comment", "preloaded order");
        if (uint32_t code = trades_.publishRecordAsync(0, id, b.message()); code != W6ERR_OK)
            return code;
    }
    return trades_.completeAsync(120000);
}

uint32_t DemoMarket::refreshBook()
{
    std::lock_guard<std::mutex> guard(lock_);
    // A refresh begun before goes out whole first: its orders are older.
    for (int round = 0; round < 2; ++round) {
        // The first round finishes a refresh under way or, if there is none, takes the changes
        // itself; the second takes what is left in the sets. With nothing new it still writes the
        // closing information record.
        if (round == 1 || !bookWriting_)
            takeBookLocked();
        if (uint32_t code = writeBookLocked(bookDue_.size()); code != W6ERR_OK)
            return code;
    }
    return book_.flush();
}

void DemoMarket::startBookRefresh()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!bookWriting_)
        takeBookLocked();
}

uint32_t DemoMarket::advanceBook()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!bookWriting_)
        return W6ERR_OK;
    int64_t room = book_.room();
    // Writing no more orders than fit keeps them from waiting for room. The closing information
    // record comes on top of this count.
    return room > 0 ? writeBookLocked(static_cast<size_t>(room)) : W6ERR_OK;
}

// Copies the orders, so market events between the parts of a refresh do not alter a snapshot half
// written. The log revision is taken under the same lock and so belongs to exactly these orders.
void DemoMarket::takeBookLocked()
{
    bookDue_.clear();
    bookNext_ = 0;
    for (int64_t id : changedForBook_) {
        if (auto it = live_.find(id); it != live_.end())
            bookDue_.emplace_back(id, it->second);
    }
    // A removed order stays in the snapshot as a deletion, so that a reader
    // that has it already learns that it went; the clearing takes the
    // deletions out later.
    for (int64_t id : removedForBook_)
        bookDue_.emplace_back(id, std::nullopt);
    changedForBook_.clear();
    removedForBook_.clear();
    bookLogRevision_ = lastLogRevision_;
    bookWriting_ = true;
}

uint32_t DemoMarket::writeBookLocked(size_t most)
{
    RecordBuilder &b = builders_[kBookOrders];
    // Goes on at bookNext_, which moves after a record is queued; after a failure the next call
    // begins with the same record.
    for (size_t written = 0; bookNext_ < bookDue_.size() && written < most; ++bookNext_, ++written) {
        const auto &[id, order] = bookDue_[bookNext_];
        b.clear();
        b.setInt64At(0, id);
        if (order) {
            b.set("isin", order->isin);
            b.set("side", std::to_string(order->side));
            b.set("price", centsText(order->priceCents));
            b.set("qty", std::to_string(order->qty - order->filled));
        } else {
            b.setInt64At(16, 1);
        }
        b.setNow("moment");
        if (uint32_t code =
                queued(book_.queueRecord(0, id, b.message(), DatastreamWriter::Mark::None, nullptr, kQueueWaitMs));
            code != W6ERR_OK)
            return code;
    }
    if (bookNext_ < bookDue_.size())
        return W6ERR_OK;
    // Last: how far into the log the snapshot reaches.
    RecordBuilder &info = builders_[kBookInfo];
    info.clear();
    info.setInt64At(0, 1);
    info.set("logRev", std::to_string(bookLogRevision_));
    info.setNow("moment");
    uint32_t code = queued(book_.queueRecord(1, 1, info.message(), DatastreamWriter::Mark::None, nullptr, kQueueWaitMs));
    // After a failure bookWriting_ stays set with no orders left to write, so the next call writes
    // just this record.
    if (code == W6ERR_OK) {
        bookDue_.clear();
        bookWriting_ = false;
    }
    return code;
}

// Runs both clearings to their end in one call. The orders go first, because startBookClearing
// reads the result of their clearing.
uint32_t DemoMarket::clearDeleted()
{
    std::lock_guard<std::mutex> guard(lock_);
    clearingBook_ = false;
    orderClearing_->start(!deleted_.empty());
    if (uint32_t code = orderClearing_->finish(); code != W6ERR_OK)
        return code;
    startBookClearing();
    uint32_t code = bookClearing_->finish();
    clearingBook_ = false;
    return code;
}

void DemoMarket::startClearing()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (clearingBook_ || orderClearing_->running())
        return;
    // The market knows its deleted orders: while some are left the cut moves
    // on, writing the oldest live orders again, until it passes them.
    orderClearing_->start(!deleted_.empty());
}

bool DemoMarket::clearing()
{
    std::lock_guard<std::mutex> guard(lock_);
    // The null test covers calls before setUp, which makes the clearings.
    return orderClearing_ != nullptr && (clearingBook_ || orderClearing_->running());
}

uint32_t DemoMarket::advanceClearing()
{
    std::lock_guard<std::mutex> guard(lock_);
    return advanceClearingLocked();
}

// Takes one step: in the orders until they are done, then in the book. The call that ends the
// order part starts the book part and leaves its first step to the next call; a failure in the
// order part returns without starting the book.
uint32_t DemoMarket::advanceClearingLocked()
{
    if (clearingBook_) {
        uint32_t code = bookClearing_->advance();
        clearingBook_ = bookClearing_->running();
        return code;
    }
    if (!orderClearing_->running())
        return W6ERR_OK;
    if (uint32_t code = orderClearing_->advance(); code != W6ERR_OK || orderClearing_->running())
        return code;
    startBookClearing();
    return W6ERR_OK;
}

void DemoMarket::startBookClearing()
{
    // Deletions below the cut need no further clearing and are forgotten. With a cut at 50, one at
    // 40 goes, while those at 50 and 60 stay and make the next order clearing start with true.
    if (const ClearingStep &step = orderClearing_->result(); step.cleared)
        std::erase_if(deleted_, [&](const auto &entry) { return static_cast<int64_t>(entry.second) < step.revision; });
    // The book is small: its deletions are all among its oldest records.
    bookClearing_->start(false);
    clearingBook_ = true;
}

bool DemoMarket::addOrder(const Order &order, int64_t &id, std::string &why)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (std::find(instruments_.begin(), instruments_.end(), order.isin) == instruments_.end()) {
        why = "unknown instrument";
        return false;
    }
    if (order.side != 1 && order.side != -1) {
        why = "side must be 1 or -1";
        return false;
    }
    if (order.qty <= 0 || order.priceCents <= 0) {
        why = "quantity and price must be positive";
        return false;
    }
    // queued hides a full window, so the flush is what tells whether the order is in the stream.
    if (addLocked(order, id) != W6ERR_OK || flushLocked() != W6ERR_OK) {
        why = "router refused the order";
        return false;
    }
    return true;
}

bool DemoMarket::deleteOrder(int64_t id, std::string &why)
{
    std::lock_guard<std::mutex> guard(lock_);
    uint32_t code = removeLocked(id);
    if (code == W6ERR_OK)
        code = flushLocked();
    if (code == W6ERR_NOT_FOUND)
        why = "no such order";
    else if (code != W6ERR_OK)
        why = "router refused the deletion";
    return code == W6ERR_OK;
}

} // namespace w6::feed
