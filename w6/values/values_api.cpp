// The platform's value functions: type sizes, value texts, decimals, time
// and formatting.  No state; callable from any thread.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/fault_point.h"
#include "values/call_guard.h"
#include "values/field_type.h"
#include "values/platform_printf.h"
#include "values/time_value.h"
#include "values/value_text.h"
#include "w6sys.h"

namespace {

// snprintf's contract over a formatted text.
int copyOut(const std::string &text, char *buffer, size_t size)
{
    // The result is an int, which could not hold the length of a longer text.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return -1;
    if (buffer && size > 0) {
        // One byte is kept for the terminator: "abcdef" into 4 bytes gives "abc", and the answer
        // is still 6, which tells the caller that the text was cut.
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

} // namespace

extern "C" {

W6_API uint32_t W6SysTypeGetSizeAndAlign(const char *type, uint32_t num1, uint32_t num2, uint32_t *size,
                                         uint32_t *align)
{
    W6_FAULT_POINT();
    if (!type || !size || !align)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        w6::FieldType parsed;
        // The outputs are written only after the type has resolved, so a bad type leaves them
        // unchanged.
        if (!w6::resolveFieldType(type, num1, num2, parsed))
            return W6ERR_SCHEME_BAD_TYPE;
        *size = w6::typeSize(parsed);
        *align = w6::typeAlign(parsed);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6StrToW6Type(void *dst, uint32_t *size, int64_t *int_value, const char *type, uint32_t num1,
                              uint32_t num2, const char *text, uint32_t /*flags: none defined*/)
{
    W6_FAULT_POINT();
    if (!dst || !size || !type || !text)
        return W6ERR_INVALID_ARGUMENT;
    return w6::guardedCall([&]() -> uint32_t {
        w6::FieldType parsed;
        if (!w6::resolveFieldType(type, num1, num2, parsed))
            return W6ERR_SCHEME_BAD_TYPE;
        // *size goes in by value as the capacity and comes back as the value's size, so one
        // variable can serve both. For "c25" with *size 10 the answer is W6ERR_BUFFER_TOO_SMALL
        // and *size becomes 26; a refused text leaves it at 10.
        return w6::valueFromText(parsed, text, dst, *size, *size, int_value);
    });
}

W6_API uint16_t W6BCDIIGetType(const void *value)
{
    W6_FAULT_POINT_ANSWER(0);
    if (!value)
        return 0;
    const auto *bytes = static_cast<const uint8_t *>(value);
    // Low byte first, and read byte by byte so that value needs no alignment: the bytes 05 02 give
    // 0x0205.
    return static_cast<uint16_t>((bytes[1] << 8) | bytes[0]);
}

// The caller must provide kTimeSize bytes, as no size is passed that could be checked.
W6_API uint32_t W6TimeGetCurrent(void *time10)
{
    W6_FAULT_POINT();
    if (!time10)
        return W6ERR_INVALID_ARGUMENT;
    w6::encodeTime(w6::currentLocalTime(), static_cast<uint8_t *>(time10));
    return W6ERR_OK;
}

W6_API int W6SysSNPrintf(char *buffer, size_t size, const char *format, ...)
{
    W6_FAULT_POINT_ANSWER(-1);
    // A null buffer with size 0 is allowed and only measures the text.
    if (!format || (!buffer && size > 0))
        return -1;
    // C callers cannot handle a C++ exception, so it becomes the failure answer here.
    try {
        std::string text;
        va_list args;
        va_start(args, format);
        bool ok = w6::platformFormat(text, format, args);
        va_end(args);
        if (!ok) {
            // Formatting may have failed halfway; the caller gets an empty string rather than part
            // of the text.
            if (buffer && size > 0)
                buffer[0] = '\0';
            return -1;
        }
        return copyOut(text, buffer, size);
    } catch (...) {
        return -1;
    }
}

W6_API int W6SysMPrintf(char **text, const char *format, ...)
{
    // Written out rather than W6_FAULT_POINT_ANSWER: the failure answer
    // depends on the format (a code for an all-"%.*Z" format, else -1).
    static w6::FaultPoint faultPoint(__func__);
    uint32_t faultCode = 0;
    // Accepts a null format and then gives false. The flag decides what the result means: a W6ERR
    // code, with W6ERR_OK for success, or otherwise the text's length or -1.
    bool bytesOnly = w6::formatIsBytesOnly(format);
    int failure = bytesOnly ? static_cast<int>(W6ERR_INVALID_ARGUMENT) : -1;
    if (faultPoint.hit(faultCode)) {
        if (text)
            *text = nullptr;
        return bytesOnly ? static_cast<int>(faultCode) : -1;
    }
    if (!text)
        return failure;
    *text = nullptr;
    if (!format)
        return failure;
    try {
        std::string formatted;
        va_list args;
        va_start(args, format);
        bool ok = w6::platformFormat(formatted, format, args);
        va_end(args);
        if (!ok || formatted.size() > static_cast<size_t>(INT_MAX))
            return failure;
        // The caller owns this copy. It has to come from malloc because W6SysFreePrintfMemory
        // releases it with free.
        char *copy = static_cast<char *>(std::malloc(formatted.size() + 1));
        if (!copy)
            return bytesOnly ? static_cast<int>(W6ERR_NO_MEMORY) : -1;
        std::memcpy(copy, formatted.c_str(), formatted.size() + 1);
        *text = copy;
        return bytesOnly ? static_cast<int>(W6ERR_OK) : static_cast<int>(formatted.size());
    } catch (const std::bad_alloc &) {
        return bytesOnly ? static_cast<int>(W6ERR_NO_MEMORY) : -1;
    } catch (...) {
        return failure;
    }
}

W6_API void W6SysFreePrintfMemory(char *text)
{
    // free ignores null, so the null text left by a failed W6SysMPrintf may be passed too.
    std::free(text);
}

} // extern "C"
