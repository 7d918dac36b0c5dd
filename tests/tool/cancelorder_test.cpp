// The DelOrder that cancels an order row: which rows name an order, and what
// the message takes from them.
#include "tablefixture.h"

#include "codecs/fieldcodecs.h"
#include "glintorsendtrsform/cancelorder.h"

#include <gtest/gtest.h>

using namespace glintor;
using namespace glintor::testing;

namespace {

// DelOrder as the demo service has it: orderId i8, client c20, stamp t.
void delOrder(TDataList &list)
{
    // The client field ends at 8 + 21 = 29 and the stamp starts at 32; the test reads the finished
    // message at these offsets, 0, 8 and 32.
    list.Configure(fieldsLayout("DelOrder", {{"orderId", "i8", 8, 0}, {"client", "c20", 21, 8}, {"stamp", "t", 10, 32}},
                                48));
}


} // namespace

TEST(CancelOrder, PrefillTakesTheOrderFromItsRowOrRefusesARowThatNamesNone)
{
    TDataList cancel;
    delOrder(cancel);
    // One buffer serves every case: bytes 0 to 7 hold 9, bytes 8 to 15 hold 4711, and "desk7" with
    // its terminating null starts at 16. Only the layout differs, so 4711 or 9 in the result shows
    // which field the order was taken from.
    std::vector<uint8_t> row(64, 0);
    const int64_t id = 4711, logEntry = 9;
    std::memcpy(row.data(), &logEntry, 8);
    std::memcpy(row.data() + 8, &id, 8);
    std::memcpy(row.data() + 16, "desk7", 6);
    const double now = 45000.5; // 1923-03-15 12:00

    // In the third case the bytes at 16 still say "desk7", but the field is c5 where DelOrder has
    // c20, so the client must come out empty.
    const struct {
        const char *what;
        TTableLayout layout;
        bool names;
        int64_t orderId;
        const char *client;
    } cases[] = {
        {"a log row: its orderId, not its entry",
         fieldsLayout("orders", {{"replID", "i8", 8, 0}, {"orderId", "i8", 8, 8}, {"client", "c20", 21, 16}}, 40), true, id, "desk7"},
        {"a table of orders: its replID", fieldsLayout("orders", {{"replID", "i8", 8, 0}}, 8), true, logEntry, ""},
        {"a client of another type is left out",
         fieldsLayout("orders", {{"replID", "i8", 8, 0}, {"client", "c5", 6, 16}}, 24), true, logEntry, ""},
        {"no order field", fieldsLayout("orders", {{"qty", "i4", 4, 0}}, 4), false, 0, ""},
        {"an order id of another type", fieldsLayout("orders", {{"orderId", "i4", 4, 0}}, 4), false, 0, ""},
    };
    for (const auto &c : cases) {
        TDataList list;
        list.Configure(c.layout);
        const std::optional<std::vector<uint8_t>> out = CancelPrefill(list, row.data(), cancel, now);
        ASSERT_EQ(out.has_value(), c.names) << c.what;
        if (!out)
            continue;
        int64_t orderId = 0;
        std::memcpy(&orderId, out->data(), 8);
        EXPECT_EQ(orderId, c.orderId) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char *>(out->data() + 8), c.client) << c.what;
        EXPECT_DOUBLE_EQ(TimeToDateTime(out->data() + 32), now) << c.what << ": the stamp is now";
    }
    // DelOrder's own layout has an i8 orderId, as the accepted log row does, so the null row is
    // the one reason left to refuse.
    EXPECT_FALSE(CancelPrefill(cancel, nullptr, cancel, now)) << "no row";
}
