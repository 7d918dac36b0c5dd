/*
 * Keeps one process-wide table from serial numbers to publishers and packs a serial with a user id
 * into a pointer-sized word. A sender builds the word with context; the callback splits it again
 * and looks the serial up with find, which answers null once leave has run.
 */
#include "reply_routes.h"

#include <mutex>
#include <unordered_map>

namespace morva {
namespace {

// With a narrower word, the shift by 32 in context and serialOf would be undefined.
static_assert(sizeof(uintptr_t) >= 2 * sizeof(uint32_t), "a context packs two 32-bit numbers");

struct Routes {
    std::mutex lock;
    std::unordered_map<uint32_t, PublisherW6MQ *> bySerial; // guarded by lock
    uint32_t lastSerial = 0;                                 // guarded by lock
};

Routes &routes()
{
    static Routes table;
    return table;
}

} // namespace

uint32_t ReplyRoutes::enter(PublisherW6MQ *publisher)
{
    Routes &table = routes();
    std::lock_guard<std::mutex> guard(table.lock);
    // Skips 0 and any serial still in use after the counter wraps.
    do {
        // From 0xFFFFFFFF the increment gives 0, so the loop goes on to 1, or to 2 if 1 is still
        // entered.
        ++table.lastSerial;
    } while (table.lastSerial == 0 || table.bySerial.count(table.lastSerial) != 0);
    table.bySerial.emplace(table.lastSerial, publisher);
    return table.lastSerial;
}

void ReplyRoutes::leave(uint32_t serial)
{
    Routes &table = routes();
    std::lock_guard<std::mutex> guard(table.lock);
    table.bySerial.erase(serial);
}

PublisherW6MQ *ReplyRoutes::find(uint32_t serial)
{
    Routes &table = routes();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.bySerial.find(serial);
    return found != table.bySerial.end() ? found->second : nullptr;
}

void *ReplyRoutes::context(uint32_t serial, uint32_t userId)
{
    // Serial 3 and user id 7 give 0x0000000300000007. The cast before the shift keeps the serial's
    // bits from being lost.
    uintptr_t word = (static_cast<uintptr_t>(serial) << 32) | userId;
    return reinterpret_cast<void *>(word);
}

uint32_t ReplyRoutes::serialOf(void *context)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context) >> 32);
}

uint32_t ReplyRoutes::userIdOf(void *context)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context) & 0xFFFFFFFFu);
}

} // namespace morva
