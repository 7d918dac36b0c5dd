// mv_getstr formats straight into the caller's buffer: no allocation on any
// path of the library's own text forms.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "morva.h"

namespace {
std::atomic<uint64_t> allocations{0};
}

// The replacements pair malloc with free, which the compiler cannot see
// across the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(size_t size)
{
    ++allocations;
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, size_t) noexcept
{
    std::free(block);
}

namespace {

TEST(GetStrAllocation, NoTypeAllocates)
{
    struct Value {
        const char *type;
        uint8_t bytes[24];
    };
    const Value values[] = {
        {"i1", {0x80}}, {"i2", {1, 2}}, {"i4", {1, 2, 3, 4}}, {"i8", {1, 2, 3, 4, 5, 6, 7, 0x80}},
        {"u1", {0xFF}}, {"u2", {1, 2}}, {"u4", {1, 2, 3, 4}}, {"u8", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"f", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}, {"c20", {'a', 'b', 'c'}}, {"t", {0xDC, 7, 8, 27, 12, 55, 6, 0, 7, 0}},
    };
    char buffer[64];
    uint64_t before = allocations.load();
    for (const auto &value : values) {
        uint32_t size = sizeof buffer;
        ASSERT_EQ(mv_getstr(value.type, value.bytes, buffer, &size), MV_ERR_OK) << value.type;
        size = 0;
        ASSERT_EQ(mv_getstr(value.type, value.bytes, nullptr, &size), MV_ERR_BUFFERTOOSMALL) << value.type;
    }
    EXPECT_EQ(allocations.load(), before);
}

} // namespace
