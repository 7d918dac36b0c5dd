// The schemes the demo feed creates: its three datastreams and the message
// scheme of its order service.
#pragma once

#include <cstdint>
#include <string>

#include "scheme/scheme_model.h"

namespace w6::feed {

inline constexpr const char *kRepository = "DERIX_MSGSCHEMA";
inline constexpr const char *kTradesStream = "DEMO_TRADES";
inline constexpr const char *kBookStream = "DEMO_ORDBOOK";
inline constexpr const char *kLogStream = "DEMO_ORDLOG";
inline constexpr const char *kOrderService = "demo_orders";
inline constexpr const char *kOrderServiceScheme = "service_demo_orders";

// Message ids of the order service.
inline constexpr uint32_t kAddOrder = 100;
inline constexpr uint32_t kDelOrder = 101;
inline constexpr uint32_t kAddOrderReply = 200;
inline constexpr uint32_t kDelOrderReply = 201;

Scheme tradesScheme(uint32_t life);   // DEMO_TRADES: orders, deals
Scheme bookScheme(uint32_t life);     // DEMO_ORDBOOK: orders, info
Scheme logScheme(uint32_t life);      // DEMO_ORDLOG: orders_log
Scheme orderServiceScheme();          // service_demo_orders

} // namespace w6::feed
