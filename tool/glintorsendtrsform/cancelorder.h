// Cancelling an order from its row: the DelOrder message of a service that
// has one, prefilled from the order's row.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace glintor {

class TDataList;
class TGlintorForm;
class TGuiPublisher;
class TTableForm;

// The name of the message that cancels an order.
inline constexpr const char *kCancelMessage = "DelOrder";

// A DelOrder row block (of `cancel`'s layout) for the order in `order`, a
// row block of `orders`: its "orderId" from the row's "orderId" or, in a
// table whose rows are the orders, its "replID"; other fields from the
// row's fields of the same name and type; time fields that the row does
// not fill at `nowDays`.  Empty when the row names no order.
std::optional<std::vector<uint8_t>> CancelPrefill(const TDataList &orders, const uint8_t *order,
                                                  const TDataList &cancel, double nowDays);

// The DelOrder table of the first service of the main window that has one.
struct TCancelService {
    TTableForm *table = nullptr;
    TGuiPublisher *publisher = nullptr;
};
TCancelService FindCancelService(const TGlintorForm *form);

} // namespace glintor
