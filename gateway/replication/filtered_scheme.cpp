/*
 * Turns the selected tables of an opened scheme into a flat array of sections, each pointing at an
 * array of key and value pairs, both closed by a null entry. build() looks the tables up by name,
 * addTable() renders fields and indexes as text, and keep() gives each text an owner. The sections
 * hold raw pointers into the other two containers, so all three are cleared and filled together.
 */
#include "replication/filtered_scheme.h"

#include "owned_handles.h"

namespace morva {
namespace {

// Counts and infos start at zero: a failed read leaves them so, and the
// structure then holds what could be read.
std::string indexText(W6HINDEX index)
{
    char name[64] = {};
    uint32_t length = sizeof name;
    W6SchemeGetIndexName(index, name, &length);
    name[sizeof name - 1] = '\0';
    // A unique index "pk" on field "id", sorted descending, comes out as "pk,UNIQUE,id,desc".
    std::string text = name;
    uint32_t unique = 0;
    W6SchemeGetIndexInfo(index, &unique);
    if (unique != 0)
        text += ",UNIQUE";
    uint32_t fields = 0;
    W6SchemeGetIndexFieldCount(index, &fields);
    for (uint32_t i = 0; i < fields; ++i) {
        W6IndexFieldInfo info{};
        W6SchemeGetIndexFieldInfo(index, i, &info);
        info.name[sizeof info.name - 1] = '\0';
        text += ",";
        text += info.name;
        if (info.descending == 1)
            text += ",desc";
    }
    return text;
}

} // namespace

// The pointer stays good while more texts are added, because a deque does not move its elements on
// push_back. A vector would, and short strings keep their characters inside the object.
const char *FilteredScheme::keep(std::string text)
{
    texts_.push_back(std::move(text));
    return texts_.back().c_str();
}

bool FilteredScheme::build(W6HSCHEME base, const std::string &schemeName, const TableSelection &selection,
                           uint32_t &missingCode)
{
    texts_.clear();
    pairLists_.clear();
    sections_.clear();
    schemeName_ = schemeName;
    // addTable() adds further lists while this reference is in use, which a deque allows. The
    // list's own buffer still moves as it grows, so data() is taken after the terminator is in.
    std::vector<W6SchemePair> &tableList = pairLists_.emplace_back();
    sections_.push_back({keep("dbscheme:" + schemeName), nullptr});
    for (const auto &[tableName, required] : selection) {
        OwnedTable table;
        uint32_t code = W6SchemeGetTableByName(base, tableName.c_str(), Receiver(table));
        if (code != W6ERR_OK || table == nullptr) {
            if (!required)
                continue;
            // A call that succeeds without giving a table still needs an error code to report.
            missingCode = code != W6ERR_OK ? code : W6ERR_SCHEME_NO_TABLE;
            return false;
        }
        tableList.push_back({"table", keep(tableName)});
        addTable(table.get(), tableName);
    }
    tableList.push_back({nullptr, nullptr});
    sections_.front().pairs = tableList.data();
    sections_.push_back({nullptr, nullptr});
    return true;
}

void FilteredScheme::addTable(W6HTABLE table, const std::string &tableName)
{
    std::vector<W6SchemePair> &pairs = pairLists_.emplace_back();
    uint32_t fields = 0;
    W6SchemeGetFieldCount(table, &fields);
    for (uint32_t i = 0; i < fields; ++i) {
        W6FieldInfo info{};
        W6SchemeGetFieldInfoByIndex(table, i, &info);
        info.name[sizeof info.name - 1] = '\0';
        info.type[sizeof info.type - 1] = '\0';
        pairs.push_back({"field", keep(std::string(info.name) + "," + info.type)});
    }
    uint32_t indexes = 0;
    W6SchemeGetIndexCount(table, &indexes);
    for (uint32_t i = 0; i < indexes; ++i) {
        OwnedIndex index;
        // An index that cannot be read is left out and the table stays.
        if (W6SchemeGetIndexByIndex(table, i, Receiver(index)) != W6ERR_OK || index == nullptr)
            continue;
        pairs.push_back({"index", keep(indexText(index.get()))});
    }
    pairs.push_back({nullptr, nullptr});
    sections_.push_back({keep("table:" + schemeName_ + ":" + tableName), pairs.data()});
}

} // namespace morva
