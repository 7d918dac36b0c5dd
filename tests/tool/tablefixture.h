// A small table layout for the record-list tests: the three replication
// fields, a text and a quantity, keyed by (isin, replID) or by replID alone.
#pragma once

#include "glintortable/datalist.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace glintor::testing {

struct TestRecord {
    int64_t replID = 0;
    int64_t replRev = 0;
    int64_t replAct = 0;
    char isin[11] = {};
    uint8_t pad = 0;
    int32_t qty = 0;
};
static_assert(sizeof(TestRecord) == 40);

inline TestRecord record(int64_t id, const char *isin = "", int32_t qty = 0, int64_t rev = 0,
                         int64_t act = 0)
{
    TestRecord r;
    r.replID = id;
    r.replRev = rev;
    r.replAct = act;
    std::strncpy(r.isin, isin, sizeof r.isin - 1);
    r.qty = qty;
    return r;
}

inline const uint8_t *bytes(const TestRecord &r)
{
    return reinterpret_cast<const uint8_t *>(&r);
}

enum class KeyKind { None, ById, ByIsinThenId };

struct FieldSpec {
    const char *name, *type;
    uint32_t size, offset;
};

// Field descriptions in order, each titled by its name.
inline std::vector<TFieldExtractor> extractors(std::initializer_list<FieldSpec> fields)
{
    std::vector<TFieldExtractor> out;
    uint32_t index = 0;
    for (const FieldSpec &f : fields) {
        TFieldExtractor e;
        e.Index = index++;
        e.Name = e.Title = f.name;
        e.FieldType = f.type;
        e.Size = f.size;
        e.Offset = f.offset;
        out.push_back(e);
    }
    return out;
}

// A table of the given fields, in order, and row size; no key.
inline TTableLayout fieldsLayout(const char *name, std::initializer_list<FieldSpec> fields, uint32_t size)
{
    TTableLayout out;
    out.Name = name;
    out.Fields = extractors(fields);
    out.DataSize = size;
    return out;
}

// The fixture's table as a stream view reads it from the scheme.
inline TTableLayout layout(KeyKind key, bool withRevision = true)
{
    TTableLayout out = fieldsLayout("orders",
                                    {{"replID", "i8", 8, 0},
                                     {"replRev", "i8", 8, 8},
                                     {"replAct", "i8", 8, 16},
                                     {"isin", "c10", 11, 24},
                                     {"qty", "i4", 4, 36}},
                                    sizeof(TestRecord));
    if (withRevision)
        out.Revision = TKeyField{"i8", 8, 8};
    out.ActOffset = 16;
    if (key == KeyKind::ById)
        out.Key = std::vector<TKeyField>{{"i8", 8, 0}};
    if (key == KeyKind::ByIsinThenId)
        out.Key = std::vector<TKeyField>{{"c10", 11, 24}, {"i8", 8, 0}};
    return out;
}

inline void describe(TDataList &list, KeyKind key, bool withRevision = true)
{
    list.Configure(layout(key, withRevision));
}

inline std::vector<int64_t> ids(const TDataList &list)
{
    std::vector<int64_t> out;
    list.ForEachRow([&](const uint8_t *row) {
        int64_t id;
        std::memcpy(&id, row, sizeof id);
        out.push_back(id);
    });
    return out;
}

inline int32_t qtyAt(const TDataList &list, size_t row)
{
    int32_t qty;
    std::memcpy(&qty, list.Item(row) + 36, sizeof qty);
    return qty;
}

} // namespace glintor::testing
