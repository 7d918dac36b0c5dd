// The parse cursor behind W6HPARSE: reads little-endian integers from a
// message's body, one format text at a time, and never past its end.
//
// The cursor reads the message's current body at every call, so setting the
// body again cannot leave it pointing at freed bytes; the message must
// outlive the cursor.  One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "msg/message.h"

namespace w6 {

// One value of a format text: "u1" "u2" "u4" "u8" "i1" "i2" "i4" "i8".
struct ParseItem {
    uint8_t width;    // bytes
    bool isSigned;
};

// Splits a format text into at most `capacity` items; the count, or -1 for
// a malformed or empty text or one with more items than that.
int parseFormat(const char *format, ParseItem *items, int capacity);

class ParseCursor {
public:
    explicit ParseCursor(const Message &message) : message_(&message) {}

    size_t offset() const { return offset_; }
    // True and moves on when `size` more bytes lie inside the body; `out`
    // then points at them.  False leaves the cursor where it was.
    bool take(size_t size, const uint8_t *&out);

private:
    const Message *message_;
    size_t offset_ = 0;
};

// Reads the little-endian value of an item from `bytes` into `target`, a
// variable of the item's width and signedness.
void storeItem(const ParseItem &item, const uint8_t *bytes, void *target);

} // namespace w6

struct W6Parse final : w6::ParseCursor {
    using w6::ParseCursor::ParseCursor;
};
