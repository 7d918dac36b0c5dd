// The platform's table, index and record readers.  Handles read a shared,
// unchanging model: any thread, as long as the handle itself is not freed
// meanwhile.
#include <cstring>

#include "common/fault_point.h"
#include "scheme/record.h"
#include "scheme/record_layout.h"
#include "scheme/scheme_handles.h"
#include "scheme/text_out.h"
#include "values/call_guard.h"
#include "w6sys.h"

namespace {

// Names are at most 63 bytes (checked when a scheme is read), so they fit.
void copyName(const std::string &name, char (&out)[64])
{
    // A name longer than 63 bytes would be cut rather than overrun the array; the last byte is
    // kept for the terminator.
    size_t n = name.size() < sizeof out - 1 ? name.size() : sizeof out - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

} // namespace

extern "C" {

W6_API uint32_t W6SchemeGetCustomField(W6HTABLE table, const char *name, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!table || !name || !length)
        return W6ERR_INVALID_ARGUMENT;
    const std::string *value = table->get().findCustom(name);
    if (!value) {
        // Room for the empty text, for callers that size buffers from any answer.
        *length = 1;
        return W6ERR_SCHEME_NO_CUSTOM_FIELD;
    }
    // A caller may pass a null buffer first to learn the size: for the value "100" it gets
    // W6ERR_BUFFER_TOO_SMALL and a length of 4, then calls again with that much room.
    return w6::copyTextOut(*value, buffer, length);
}

W6_API uint32_t W6SchemeGetTableName(W6HTABLE table, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!table || !length)
        return W6ERR_INVALID_ARGUMENT;
    return w6::copyTextOut(table->get().name, buffer, length);
}

W6_API uint32_t W6SchemeGetFieldCount(W6HTABLE table, uint32_t *count)
{
    W6_FAULT_POINT();
    if (!table || !count)
        return W6ERR_INVALID_ARGUMENT;
    *count = static_cast<uint32_t>(table->get().fields.size());
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetFieldInfoByIndex(W6HTABLE table, uint32_t index, W6FieldInfo *info)
{
    W6_FAULT_POINT();
    // The order of the tests matters: the handle is known to be non-null before get() is called on
    // it. A table without fields refuses every index.
    if (!table || !info || index >= table->get().fields.size())
        return W6ERR_INVALID_ARGUMENT;
    // typeText builds a string and may run out of memory; the guard turns that into a code. The
    // name is copied before that point, so on failure `info` can be partly filled.
    return w6::guardedCall([&]() -> uint32_t {
        const w6::SchemeField &field = table->get().fields[index];
        copyName(field.name, info->name);
        copyName(w6::typeText(field.type), info->type);
        // For d16.5 these are 16 and 5. Types without numbers, such as i4, are parsed with both at
        // 0.
        info->num1 = field.type.num1;
        info->num2 = field.type.num2;
        return W6ERR_OK;
    });
}

W6_API uint32_t W6SchemeGetFieldDefValueByIndex(W6HTABLE table, uint32_t index, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!table || !length || index >= table->get().fields.size())
        return W6ERR_INVALID_ARGUMENT;
    // A field without a default answers W6ERR_OK with an empty text and a length of 1, given a
    // buffer of at least one byte.
    return w6::copyTextOut(table->get().fields[index].defaultValue, buffer, length);
}

W6_API uint32_t W6SchemeGetIndexCount(W6HTABLE table, uint32_t *count)
{
    W6_FAULT_POINT();
    if (!table || !count)
        return W6ERR_INVALID_ARGUMENT;
    *count = static_cast<uint32_t>(table->get().indexes.size());
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetIndexByIndex(W6HTABLE table, uint32_t index, W6HINDEX *idx)
{
    W6_FAULT_POINT();
    if (!table || !idx || index >= table->get().indexes.size())
        return W6ERR_INVALID_ARGUMENT;
    // The new handle belongs to the caller, who releases it with W6SchemeFreeIndex. If the
    // allocation throws, `*idx` keeps its old value and the guard returns W6ERR_NO_MEMORY.
    return w6::guardedCall([&]() -> uint32_t {
        *idx = new W6Index(table->model, table->table, index);
        return W6ERR_OK;
    });
}

W6_API uint32_t W6SchemeFreeIndex(W6HINDEX idx)
{
    W6_FAULT_POINT();
    if (!idx)
        return W6ERR_INVALID_ARGUMENT;
    // From here on the handle is invalid for every thread, so no other call may still be using it.
    delete idx;
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetIndexName(W6HINDEX idx, char *buffer, uint32_t *length)
{
    W6_FAULT_POINT();
    if (!idx || !length)
        return W6ERR_INVALID_ARGUMENT;
    return w6::copyTextOut(idx->get().name, buffer, length);
}

W6_API uint32_t W6SchemeGetIndexInfo(W6HINDEX idx, uint32_t *unique)
{
    W6_FAULT_POINT();
    if (!idx || !unique)
        return W6ERR_INVALID_ARGUMENT;
    *unique = idx->get().unique ? 1 : 0;
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetIndexFieldCount(W6HINDEX idx, uint32_t *count)
{
    W6_FAULT_POINT();
    if (!idx || !count)
        return W6ERR_INVALID_ARGUMENT;
    *count = static_cast<uint32_t>(idx->get().fields.size());
    return W6ERR_OK;
}

W6_API uint32_t W6SchemeGetIndexFieldInfo(W6HINDEX idx, uint32_t index, W6IndexFieldInfo *info)
{
    W6_FAULT_POINT();
    if (!idx || !info || index >= idx->get().fields.size())
        return W6ERR_INVALID_ARGUMENT;
    // Refers to the entry in place and copies into fixed arrays. Nothing here allocates, so unlike
    // the field reader this one needs no guardedCall.
    const w6::IndexField &field = idx->get().fields[index];
    copyName(field.name, info->name);
    info->descending = field.descending ? 1 : 0;
    return W6ERR_OK;
}

W6_API uint32_t W6RecordGetStructSize(W6HTABLE table, uint32_t *size)
{
    W6_FAULT_POINT();
    if (!table || !size)
        return W6ERR_INVALID_ARGUMENT;
    // layoutRecord runs on each call, so a caller that needs the size often does better to keep
    // it. If it throws, `*size` is not written.
    return w6::guardedCall([&]() -> uint32_t {
        *size = w6::layoutRecord(table->get()).size;
        return W6ERR_OK;
    });
}

// Hands out the pointers the record itself returns; no record data is copied here.
W6_API uint32_t W6RecordGetBuffers(W6HRECORD record, const void **data, const uint8_t **nulls)
{
    W6_FAULT_POINT();
    if (!record || !data)
        return W6ERR_INVALID_ARGUMENT;
    *data = record->data();
    // `nulls` is optional for callers that want only the data. Going through a const Record makes
    // the const form of nulls() the one called.
    if (nulls)
        *nulls = static_cast<const w6::Record *>(record)->nulls();
    return W6ERR_OK;
}

} // extern "C"
