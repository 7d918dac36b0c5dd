/*
 * Looks up parts of a scheme by exact name and compares schemes by level. Lookups scan in order
 * and return pointers into the model, valid only while it lives unchanged. A comparison walks both
 * table lists in step, and each level adds a check to those below it.
 */
#include "scheme/scheme_model.h"

#include <algorithm>

namespace w6 {
namespace {

template <typename Item>
const Item *findByName(const std::vector<Item> &items, std::string_view name)
{
    auto it = std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.name == name; });
    return it == items.end() ? nullptr : &*it;
}

bool sameFields(const SchemeTable &a, const SchemeTable &b)
{
    // The form with both end iterators also compares the lengths, so an extra field makes the
    // tables differ.
    return std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(),
                      [](const SchemeField &x, const SchemeField &y) { return x.name == y.name && x.type == y.type; });
}

bool equalTables(const SchemeTable &a, const SchemeTable &b, uint32_t level)
{
    if (a.name != b.name)
        return false;
    if (level >= 1 && !sameFields(a, b))
        return false;
    if (level >= 2 && a.indexes != b.indexes)
        return false;
    // From level 3 the full comparison adds what the steps above leave out: default values and
    // custom fields.
    return level < 3 || a == b;
}

} // namespace

const SchemeField *SchemeTable::findField(std::string_view fieldName) const
{
    return findByName(fields, fieldName);
}

const std::string *SchemeTable::findCustom(std::string_view key) const
{
    auto it = std::find_if(custom.begin(), custom.end(), [&](const auto &entry) { return entry.first == key; });
    return it == custom.end() ? nullptr : &it->second;
}

const SchemeTable *Scheme::findTable(std::string_view tableName) const
{
    return findByName(tables, tableName);
}

bool equalSchemes(const Scheme &a, const Scheme &b, uint32_t level)
{
    if (level >= 3 && a.name != b.name)
        return false;
    return std::equal(a.tables.begin(), a.tables.end(), b.tables.begin(), b.tables.end(),
                      [level](const SchemeTable &x, const SchemeTable &y) { return equalTables(x, y, level); });
}

} // namespace w6
