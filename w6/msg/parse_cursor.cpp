/*
 * Splits a format text into items, hands out bounded runs of body bytes and stores each value in
 * the caller's variable. W6MsgParseGetPointer runs these steps in that order.
 */
#include "msg/parse_cursor.h"

#include <cstring>

namespace w6 {

int parseFormat(const char *format, ParseItem *items, int capacity)
{
    if (!format || !*format)
        return -1;
    int count = 0;
    for (const char *p = format; *p; p += 2) {
        // A lone trailing letter has the terminating zero as p[1] and is refused below, so p never
        // steps past the end.
        if ((p[0] != 'u' && p[0] != 'i') || count == capacity)
            return -1;
        uint8_t width;
        switch (p[1]) {
        case '1': width = 1; break;
        case '2': width = 2; break;
        case '4': width = 4; break;
        case '8': width = 8; break;
        default: return -1;
        }
        items[count++] = ParseItem{width, p[0] == 'i'};
    }
    return count;
}

bool ParseCursor::take(size_t size, const uint8_t *&out)
{
    size_t bodySize = message_->bodySize();
    // The body may have become shorter since the last call, so the offset is tested before the
    // subtraction, which could otherwise wrap.
    if (offset_ > bodySize || size > bodySize - offset_)
        return false;
    out = message_->bodyData() + offset_;
    offset_ += size;
    return true;
}

void storeItem(const ParseItem &item, const uint8_t *bytes, void *target)
{
    uint64_t value = 0;
    // Starts at the highest byte: 34 12 gives 0x1234.
    for (int i = item.width - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    switch (item.width) {
    case 1: {
        auto v = static_cast<uint8_t>(value);
        std::memcpy(target, &v, 1);
        break;
    }
    case 2: {
        auto v = static_cast<uint16_t>(value);
        std::memcpy(target, &v, 2);
        break;
    }
    case 4: {
        auto v = static_cast<uint32_t>(value);
        std::memcpy(target, &v, 4);
        break;
    }
    default:
        std::memcpy(target, &value, 8);
        break;
    }
}

} // namespace w6
