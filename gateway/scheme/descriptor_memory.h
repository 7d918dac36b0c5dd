// Allocation of the parts of a scheme descriptor tree.  Every record, text
// and block of a tree comes from here and goes back through Scheme::release.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morva {

// Names and type texts of messages and fields live in buffers of this size.
constexpr size_t kNameBufferSize = 64;

// A zero-filled copy of `text` in a buffer of at least `bufferSize` bytes;
// the text is cut to fit a buffer it must share with its terminator.
char *newText(const char *text, size_t bufferSize = 0);
// Same for a text of known length that need not be zero-ended.
char *newText(const char *text, size_t length, size_t bufferSize);
void deleteText(const char *text);

unsigned char *newBlock(size_t size);
void deleteBlock(const void *block);

// Appends `item` to a list linked through `next`, kept by its tail.
template <typename Record>
void appendRecord(Record *&head, Record *&tail, Record *item)
{
    if (tail)
        tail->next = item;
    else
        head = item;
    tail = item;
}

} // namespace morva
