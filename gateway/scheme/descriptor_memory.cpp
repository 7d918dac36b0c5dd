/*
 * Allocates zero-filled char and byte arrays and frees them with the matching array delete, so
 * texts go back through deleteText and blocks through deleteBlock.
 */
#include "descriptor_memory.h"

#include <algorithm>
#include <cstring>

namespace morva {

char *newText(const char *text, size_t length, size_t bufferSize)
{
    if (bufferSize)
        length = std::min(length, bufferSize - 1);
    // The extra byte keeps the terminator when bufferSize is 0.
    char *copy = new char[std::max(length + 1, bufferSize)]();
    std::memcpy(copy, text, length);
    return copy;
}

char *newText(const char *text, size_t bufferSize)
{
    return newText(text, std::strlen(text), bufferSize);
}

void deleteText(const char *text)
{
    delete[] text;
}

unsigned char *newBlock(size_t size)
{
    return new unsigned char[size ? size : 1]();
}

void deleteBlock(const void *block)
{
    delete[] static_cast<const unsigned char *>(block);
}

} // namespace morva
