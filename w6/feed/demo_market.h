// The simulated market of the demo feed: a few instruments whose orders
// come, change and go, with deals between them.  It writes the orders and
// deals into DEMO_TRADES, every order event into the log DEMO_ORDLOG, and
// refreshes the order-book snapshot DEMO_ORDBOOK on request.
//
// Thread rule: every public operation takes the market's lock, so the
// services (on the client library's threads) and the main loop may call it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "feed/datastream_writer.h"
#include "feed/record_builder.h"
#include "feed/table_clearing.h"

namespace w6::feed {

class DemoMarket {
public:
    struct Order {
        std::string isin;
        int side = 1;          // 1 buy, -1 sell
        int64_t priceCents = 0;
        int32_t qty = 0;
        int32_t filled = 0;
        std::string client;
    };

    // The market never holds fewer live orders than this once it is open.
    static constexpr size_t kOpeningOrders = 20;

    static constexpr size_t kDefaultInstruments = 4;

    DemoMarket(natsConnection *nc, jsCtx *js, size_t instrumentCount = kDefaultInstruments);

    // Creates the streams and the scheme repository.  With `life` 0 an
    // existing stream keeps its life number (1 for a new one); any other
    // value resets the streams under that life number.  `replicas` (1, 3
    // or 5 on a cluster) sets the copies of the streams and the
    // repository; 0 keeps what they have (1 for new ones).  A router that
    // refuses is asked again for up to 10 s.
    uint32_t setUp(uint32_t life, int replicas = 0);
    uint32_t lifeNumber() const { return life_; }
    // The stream (or repository) the last failed setUp could not write.
    const std::string &troubledStream() const { return troubled_; }

    // Places orders until kOpeningOrders are live, so that the first book
    // snapshot already is a book and not the first order alone; they are in
    // the streams when it returns.
    uint32_t open();
    // One market event: an order comes, changes or goes, maybe with a deal.
    // Its records are queued (DatastreamWriter::queueRecord): each lands in
    // its stream in event order, also when the router refuses a write for a
    // while, and W6ERR_MQ_TIMEOUT only says that they have not landed yet.
    uint32_t step();
    // Waits until every event so far is in its streams.
    uint32_t flush(int64_t waitMs = 30000);
    // Writes `count` orders as fast as the router takes them.
    uint32_t preload(uint64_t count);
    // Writes the live orders that changed and the log revision they reach,
    // and waits until they are in.
    uint32_t refreshBook();
    // The same in slices between market events: startBookRefresh takes the
    // book as it is now (unless a refresh is being written), and
    // advanceBook queues what fits into the book's window without a wait.
    void startBookRefresh();
    uint32_t advanceBook();
    // Removes the deleted orders and tells the readers which revisions went:
    // a step of the orders' clearing, then one of the book's.
    uint32_t clearDeleted();
    // The same in slices between market events: startClearing begins it
    // (unless one runs), advanceClearing does one slice of it.
    void startClearing();
    bool clearing();
    uint32_t advanceClearing();

    // For the order service.  False with a reason when refused.
    bool addOrder(const Order &order, int64_t &id, std::string &why);
    bool deleteOrder(int64_t id, std::string &why);

    // The codes of the instruments that trade; invented, the same for
    // every feed with as many instruments.
    const std::vector<std::string> &instruments() const { return instruments_; }
    static std::string instrumentCode(size_t index);

private:
    uint32_t setUpOnce(uint32_t life, int replicas);
    uint32_t writeOrder(int64_t id, const Order &order, int status, bool deleted, DatastreamWriter::Mark mark);
    uint32_t writeLog(int64_t id, const Order &order, int action);
    uint32_t writeDeal(const std::string &isin, int64_t priceCents, int64_t qty, int64_t buy, int64_t sell,
                       DatastreamWriter::Mark mark);
    uint32_t addLocked(const Order &order, int64_t &id);
    Order randomOrder();
    uint32_t removeLocked(int64_t id);
    int64_t quote(const std::string &isin);
    uint32_t flushLocked(int64_t waitMs = 30000);
    uint32_t stepLocked();
    // A queued write that timed out is still on its way: OK, and noted.
    uint32_t queued(uint32_t code);
    void takeBookLocked();
    // Queues at most `most` of the refresh's writes, and the log revision
    // after the last one.
    uint32_t writeBookLocked(size_t most);
    uint32_t advanceClearingLocked();
    // After the orders' clearing step: forgets what it cleared, and starts
    // the book's.
    void startBookClearing();

    std::mutex lock_;
    std::vector<std::string> instruments_;
    DatastreamWriter trades_;
    DatastreamWriter book_;
    DatastreamWriter log_;
    std::vector<RecordBuilder> builders_; // orders, deals, book orders, book info, log
    std::unique_ptr<TableClearing> orderClearing_;
    std::unique_ptr<TableClearing> bookClearing_;
    bool clearingBook_ = false; // the orders' step is done, the book's runs
    std::mt19937_64 random_{12345};
    std::map<int64_t, Order> live_;
    std::set<int64_t> changedForBook_;
    std::set<int64_t> removedForBook_;
    // The refresh being written: the orders as they were when it began (a
    // removed one without a value), and the log revision of that moment.
    std::vector<std::pair<int64_t, std::optional<Order>>> bookDue_;
    size_t bookNext_ = 0;
    uint64_t bookLogRevision_ = 0;
    bool bookWriting_ = false;
    std::map<int64_t, uint64_t> deleted_; // order id -> revision of its deletion
    std::map<std::string, int64_t> lastPrice_;
    int64_t nextOrder_ = 0;
    int64_t nextDeal_ = 0;
    int64_t nextLog_ = 0;
    uint64_t lastLogRevision_ = 0;
    uint32_t life_ = 1;
    bool behind_ = false; // a write of this step has not landed yet
    std::string troubled_;
};

} // namespace w6::feed
