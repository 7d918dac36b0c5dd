// Bounded output of the formatter: keeps counting past the end of the buffer
// so that the caller learns the length of the whole text, and writes nothing
// beyond size - 1 characters.  Work per call is bounded by the room left, not
// by the length asked for, so a huge width costs nothing once the buffer is
// full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace morva {

class FormatSink {
public:
    FormatSink(char *buffer, size_t size)
        : buffer_(size ? buffer : nullptr), room_(buffer && size ? size - 1 : 0)
    {
    }

    void put(char c)
    {
        if (length_ < room_)
            buffer_[length_] = c;
        ++length_;
    }

    void put(const char *text, size_t count)
    {
        if (length_ < room_)
            std::memcpy(buffer_ + length_, text, std::min(count, room_ - length_));
        length_ += count;
    }

    void fill(char c, size_t count)
    {
        if (length_ < room_)
            std::memset(buffer_ + length_, c, std::min(count, room_ - length_));
        length_ += count;
    }

    // Where a delegated conversion may write directly: the free room plus the
    // terminator's byte, or null when the buffer is full.
    char *cursor(size_t &available)
    {
        if (!buffer_ || length_ >= room_) {
            available = 0;
            return nullptr;
        }
        available = room_ - length_ + 1;
        return buffer_ + length_;
    }

    void advance(size_t count) { length_ += count; }
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    size_t length() const { return length_; }

    void terminate()
    {
        if (buffer_)
            buffer_[std::min(length_, room_)] = '\0';
    }

private:
    char *buffer_;
    size_t room_;
    size_t length_ = 0;
    bool failed_ = false;
};

} // namespace morva
