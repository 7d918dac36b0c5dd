// Exported value functions: text forms of field values, decimal values and
// message dumps.  None of them needs the environment.
#include <exception>

#include "morva.h"
#include "scheme/decimal_value.h"
#include "scheme/message_dump.h"
#include "scheme/text_result.h"
#include "scheme/value_text.h"

// size works both ways: it holds the capacity of buffer on entry and is handed to reportTextLength
// for the text length afterwards. With a null buffer the capacity is 0 and the incoming *size is
// not read here.
extern "C" MV_API uint32_t mv_getstr(const char *type, const void *value, char *buffer, uint32_t *size)
{
    if (!type || !value || !size)
        return MV_ERR_INVALIDARGUMENT;
    try {
        size_t capacity = buffer ? *size : 0;
        size_t length = 0;
        uint32_t result = morva::formatValue(type, value, buffer, capacity, length);
        // A failed conversion returns its own code before reportTextLength runs, so *size keeps
        // the caller's value.
        return result == MV_ERR_OK ? morva::reportTextLength(length, capacity, size) : result;
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}

extern "C" MV_API uint32_t mv_bcd_get(const void *value, int64_t *mantissa, int8_t *scale)
{
    if (!value || !mantissa || !scale)
        return MV_ERR_INVALIDARGUMENT;
    try {
        // Both outputs are passed by reference, so the null tests above must come before these
        // dereferences.
        return morva::readDecimal(static_cast<const uint8_t *>(value), *mantissa, *scale);
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}

// Uses the same size protocol as mv_getstr. scheme may be null as far as this function is
// concerned: it is passed on untested.
extern "C" MV_API uint32_t mv_msg_dump(const mv_msg_t *msg, const mv_scheme_desc_t *scheme, char *buffer,
                                       uint32_t *size)
{
    if (!msg || !size)
        return MV_ERR_INVALIDARGUMENT;
    try {
        size_t capacity = buffer ? *size : 0;
        size_t length = 0;
        uint32_t result = morva::dumpMessage(*msg, scheme, buffer, capacity, length);
        return result == MV_ERR_OK ? morva::reportTextLength(length, capacity, size) : result;
    } catch (...) {
        return MV_ERR_INTERNAL;
    }
}
