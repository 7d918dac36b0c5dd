// Scheme texts and structures to models.  Every section of the input is
// checked, whichever scheme was asked for, so that a damaged file is
// refused whole rather than served in part.
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "scheme/ini_sections.h"
#include "scheme/scheme_error.h"
#include "scheme/scheme_rules.h"
#include "scheme/scheme_text.h"

namespace w6 {
namespace {

// Scheme files larger than this are refused unread.
constexpr std::streamoff kMaxSchemeFileSize = 64 << 20;

// Section headers are matched against these prefixes exactly, including case.
constexpr std::string_view kSchemePrefix = "dbscheme:";
constexpr std::string_view kTablePrefix = "table:";

// Why a read or a pick failed; readSections puts the origin in front of the text and reports it.
struct Refusal {
    uint32_t code;
    std::string text;
};

// A table named in a scheme section, with the place of that entry, so that a missing table section
// can be reported where it was listed.
struct ListedTable {
    std::string name;
    std::string where;
};

// What one scheme section says. `section` points into the caller's vector, which must outlive the
// reader; `tables` keeps the listed order, which becomes the order of the model's tables.
struct SchemeSection {
    const IniSection *section = nullptr;
    std::vector<ListedTable> tables;
    uint32_t lifeNumber = 0;
};

// Splits at commas, trimming each item.
std::vector<std::string_view> splitList(std::string_view text, size_t maxItems)
{
    std::vector<std::string_view> items;
    // Stops splitting one short of `maxItems`, so the last item keeps its commas: with 3, "a, b,
    // 1,5" gives "a", "b" and "1,5".
    while (items.size() + 1 < maxItems) {
        size_t comma = text.find(',');
        if (comma == std::string_view::npos)
            break;
        items.push_back(trimmed(text.substr(0, comma)));
        text.remove_prefix(comma + 1);
    }
    // The rest is added even when empty, so the list has at least one item and a trailing comma
    // yields an empty last one.
    items.push_back(trimmed(text));
    return items;
}

// Accepts decimal digits only, without sign or blanks, up to 4294967295. `value` is written only
// on success.
bool readLifeNumber(std::string_view text, uint32_t &value)
{
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum; 4294967296
    // passes here and fails the range check below.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// Collects all sections, checks them against each other and then hands out one scheme. Call read
// first and pick only after it succeeded; pick moves the tables out, so one reader serves one
// pick. The sections given to read must stay in place as long as the reader is used, since it
// keeps pointers to them.
class SchemeReader {
public:
    // Reads every section; the first fault ends the read.
    bool read(const std::vector<IniSection> &sections);
    // Picks the scheme of that name (empty: the only one).
    bool pick(std::string_view name, Scheme &scheme);

    const Refusal &refusal() const { return refusal_; }

private:
    // Records the fault with its place and returns false, so that a check can end with `return
    // refuse(...)`.
    bool refuse(uint32_t code, const std::string &where, const std::string &why)
    {
        refusal_ = Refusal{code, where + ": " + why};
        return false;
    }
    bool classify(const IniSection &section);
    bool readSchemeSection(SchemeSection &scheme);
    bool readTableSection(const IniSection &section, SchemeTable &table);
    bool readField(const IniEntry &entry, SchemeTable &table);
    bool readIndex(const IniEntry &entry, SchemeTable &table);
    bool checkListing();

    // The transparent comparison lets pick search with a string_view without building a string.
    std::map<std::string, SchemeSection, std::less<>> schemes_;
    // (scheme, table) -> the table as read, and its section.
    std::map<std::pair<std::string, std::string>, std::pair<const IniSection *, SchemeTable>> tables_;
    Refusal refusal_{W6ERR_OK, {}};
};

// Only files the section under its name, and refuses a second one of the same name; entries are
// read later, when all headers are known.
bool SchemeReader::classify(const IniSection &section)
{
    std::string_view header = section.header;
    if (header.substr(0, kSchemePrefix.size()) == kSchemePrefix) {
        std::string name(header.substr(kSchemePrefix.size()));
        if (!isValidName(name))
            return refuse(W6ERR_SCHEME_BAD_FORMAT, section.where, "bad scheme name '" + name + "'");
        if (schemes_.count(name))
            return refuse(W6ERR_SCHEME_BAD_FORMAT, section.where, "second section [" + section.header + "]");
        schemes_[name].section = &section;
        return true;
    }
    if (header.substr(0, kTablePrefix.size()) == kTablePrefix) {
        std::string_view rest = header.substr(kTablePrefix.size());
        size_t colon = rest.find(':');
        std::string scheme(rest.substr(0, colon));
        // Without a second colon the table name is left empty, to be judged by isValidName:
        // "table:main" gives scheme "main" and no table.
        std::string table(colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1));
        if (!isValidName(scheme) || !isValidName(table))
            return refuse(W6ERR_SCHEME_BAD_FORMAT, section.where,
                          "section [" + section.header + "] is not [table:<scheme>:<table>]");
        auto key = std::make_pair(scheme, table);
        if (tables_.count(key))
            return refuse(W6ERR_SCHEME_BAD_FORMAT, section.where, "second section [" + section.header + "]");
        tables_[key].first = &section;
        return true;
    }
    return refuse(W6ERR_SCHEME_BAD_FORMAT, section.where, "unknown section [" + section.header + "]");
}

// Accepts only "table" and "lifenum" entries. A scheme without lifenum keeps life number 0.
bool SchemeReader::readSchemeSection(SchemeSection &scheme)
{
    bool lifeNumberSeen = false;
    for (const IniEntry &entry : scheme.section->entries) {
        if (entry.key == "table") {
            if (!isValidName(entry.value))
                return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.where, "bad table name '" + entry.value + "'");
            for (const ListedTable &listed : scheme.tables)
                if (listed.name == entry.value)
                    return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.where, "table '" + entry.value + "' listed twice");
            scheme.tables.push_back(ListedTable{entry.value, entry.where});
        } else if (entry.key == "lifenum") {
            // A second lifenum is refused too, even with the same value, and gets the same message
            // as an unreadable one.
            if (lifeNumberSeen || !readLifeNumber(entry.value, scheme.lifeNumber))
                return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.where, "bad lifenum '" + entry.value + "'");
            lifeNumberSeen = true;
        } else {
            return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.where, "unknown key '" + entry.key + "'");
        }
    }
    return true;
}

// Reads "name, type" or "name, type, default". The field joins the table only after it passed both
// its own check and the check against the fields already read.
bool SchemeReader::readField(const IniEntry &entry, SchemeTable &table)
{
    // At most three parts, so a default value may itself contain commas.
    std::vector<std::string_view> parts = splitList(entry.value, 3);
    if (parts.size() < 2)
        return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.where, "field needs a name and a type");
    SchemeField field;
    field.name = parts[0];
    std::string why;
    if (!parseFieldType(parts[1], field.type, &why))
        return refuse(W6ERR_SCHEME_BAD_TYPE, entry.where, why);
    if (parts.size() == 3)
        field.defaultValue = parts[2];
    uint32_t code = checkField(field, why);
    // Runs only when the field itself was accepted, so the first reason found is the one reported.
    if (code == W6ERR_OK)
        code = checkNewField(table, field, why);
    if (code != W6ERR_OK)
        return refuse(code, entry.where, why);
    table.fields.push_back(std::move(field));
    return true;
}

// Reads "name[, UNIQUE], field[, desc], ...". For example "byTime, UNIQUE, moment, desc, id" is a
// unique index over moment descending and id ascending.
bool SchemeReader::readIndex(const IniEntry &entry, SchemeTable &table)
{
    std::vector<std::string_view> items = splitList(entry.value, SIZE_MAX);
    SchemeIndex index;
    index.name = items[0];
    size_t i = 1;
    // Only the item right after the name can be the mark; further on, "unique" is read as a field
    // name.
    if (i < items.size() && equalsNoCase(items[i], "UNIQUE")) {
        index.unique = true;
        ++i;
    }
    for (; i < items.size(); ++i) {
        // A "desc" that follows a field was already consumed with it, so one met here comes first
        // or twice in a row. Empty items come from doubled or trailing commas, or from a name
        // followed by a comma alone.
        if (equalsNoCase(items[i], "desc") || items[i].empty())
            return refuse(W6ERR_SCHEME_BAD_INDEX, entry.where, "index '" + index.name + "' has a misplaced item");
        IndexField field{std::string(items[i]), false};
        if (i + 1 < items.size() && equalsNoCase(items[i + 1], "desc")) {
            field.descending = true;
            // Steps over the "desc" just used, so that the loop does not take it for the next
            // item.
            ++i;
        }
        index.fields.push_back(std::move(field));
    }
    std::string why;
    // Compares the index with the table as read so far, which is why the fields must already be
    // complete.
    if (uint32_t code = checkNewIndex(table, index, why); code != W6ERR_OK)
        return refuse(code, entry.where, why);
    table.indexes.push_back(std::move(index));
    return true;
}

// Goes over the entries twice: fields and custom keys first, then indexes. A key other than
// "field" and "index" becomes a custom field.
bool SchemeReader::readTableSection(const IniSection &section, SchemeTable &table)
{
    // Indexes may come before the fields they name: fields first.
    for (const IniEntry &entry : section.entries) {
        if (entry.key == "field") {
            if (!readField(entry, table))
                return false;
        } else if (entry.key != "index") {
            std::string why;
            if (uint32_t code = checkNewCustom(table, entry.key, entry.value, why); code != W6ERR_OK)
                return refuse(code, entry.where, why);
            table.custom.emplace_back(entry.key, entry.value);
        }
    }
    std::string why;
    // The size depends on all fields together, so it is checked after the last one and reported at
    // the section rather than at an entry.
    if (uint32_t code = checkRecordSize(table, why); code != W6ERR_OK)
        return refuse(code, section.where, why);
    for (const IniEntry &entry : section.entries)
        if (entry.key == "index" && !readIndex(entry, table))
            return false;
    return true;
}

// Checks both directions: each table section must be listed by its scheme, and each listed table
// must have a section. It needs the table lists that readSchemeSection fills.
bool SchemeReader::checkListing()
{
    for (const auto &[key, entry] : tables_) {
        auto scheme = schemes_.find(key.first);
        bool listed = false;
        // If the table's scheme has no section at all, `listed` stays false and the table is
        // refused the same way.
        if (scheme != schemes_.end())
            for (const ListedTable &table : scheme->second.tables)
                listed = listed || table.name == key.second;
        if (!listed)
            return refuse(W6ERR_SCHEME_BAD_FORMAT, entry.first->where,
                          "section [" + entry.first->header + "] is not listed in [dbscheme:" + key.first + "]");
    }
    for (const auto &[name, scheme] : schemes_)
        for (const ListedTable &table : scheme.tables)
            if (!tables_.count(std::make_pair(name, table.name)))
                return refuse(W6ERR_SCHEME_NO_TABLE, table.where,
                              "no section [table:" + name + ":" + table.name + "]");
    return true;
}

// Headers are filed first, so sections may stand in any order. Scheme sections come next, then
// table sections, and the cross-check last. After the headers, the maps are walked in name order,
// so with several faults the one reported need not be the first in the text.
bool SchemeReader::read(const std::vector<IniSection> &sections)
{
    for (const IniSection &section : sections)
        if (!classify(section))
            return false;
    for (auto &[name, scheme] : schemes_)
        if (!readSchemeSection(scheme))
            return false;
    for (auto &[key, entry] : tables_) {
        // The name comes from the header, as no entry of the section carries it.
        entry.second.name = key.second;
        if (!readTableSection(*entry.first, entry.second))
            return false;
    }
    return checkListing();
}

// Builds the model of one scheme. `scheme` is left untouched when none is picked.
bool SchemeReader::pick(std::string_view name, Scheme &scheme)
{
    auto found = schemes_.end();
    if (name.empty()) {
        // Without a name the choice must be unambiguous: no scheme at all is refused just like two
        // or more.
        if (schemes_.size() != 1) {
            refusal_ = Refusal{W6ERR_SCHEME_NOT_FOUND, "no scheme name given, and not exactly one scheme"};
            return false;
        }
        found = schemes_.begin();
    } else {
        found = schemes_.find(name);
    }
    if (found == schemes_.end()) {
        refusal_ = Refusal{W6ERR_SCHEME_NOT_FOUND, "no scheme '" + std::string(name) + "'"};
        return false;
    }
    Scheme picked;
    picked.name = found->first;
    picked.lifeNumber = found->second.lifeNumber;
    // Follows the listed order, not the map's name order. checkListing made sure that each lookup
    // finds its table, and as a table can't be listed twice, none is moved from twice.
    for (const ListedTable &listed : found->second.tables)
        picked.tables.push_back(std::move(tables_[std::make_pair(found->first, listed.name)].second));
    scheme = std::move(picked);
    return true;
}

// Common end of all three entry points. `origin` goes in front of the reason, such as a file's
// path, and is empty for texts and structures.
uint32_t readSections(const std::vector<IniSection> &sections, std::string_view name, const std::string &origin,
                      Scheme &scheme)
{
    SchemeReader reader;
    // pick runs only after a successful read, so the refusal belongs to whichever of the two
    // failed.
    if (!reader.read(sections) || !reader.pick(name, scheme))
        return schemeFailure(reader.refusal().code, origin + reader.refusal().text);
    // Removes the reason left by an earlier failure on this thread.
    clearSchemeError();
    return W6ERR_OK;
}

uint32_t readText(std::string_view text, std::string_view name, const std::string &origin, Scheme &scheme)
{
    std::vector<IniSection> sections;
    std::string why;
    if (uint32_t code = readIniSections(text, sections, why); code != W6ERR_OK)
        return schemeFailure(code, origin + why);
    return readSections(sections, name, origin, scheme);
}

} // namespace

// There is no origin to name, so the error text begins with the place inside the text.
uint32_t schemeFromText(std::string_view text, std::string_view name, Scheme &scheme)
{
    return readText(text, name, "", scheme);
}

// Opens the file, checks its size before any memory is taken for it, and reads it in one piece.
// Open, size and read faults give W6ERR_SCHEME_FILE; faults in the content keep their own codes.
uint32_t schemeFromFile(const std::string &path, std::string_view name, Scheme &scheme)
{
    // Binary mode keeps the measured size equal to the number of bytes read; line-end translation
    // could make the text shorter.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return schemeFailure(W6ERR_SCHEME_FILE, path + ": cannot open the scheme file");
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    // tellg answers -1 when the position can't be told, which the first test catches. A file of
    // exactly 64 MiB is still accepted.
    if (size < 0 || size > kMaxSchemeFileSize)
        return schemeFailure(W6ERR_SCHEME_FILE, path + ": not a readable scheme file of at most 64 MiB");
    file.seekg(0, std::ios::beg);
    std::string text(static_cast<size_t>(size), '\0');
    // Getting fewer bytes than measured, as when the file shrank in between, also counts as a
    // failure.
    if (!file.read(text.data(), size))
        return schemeFailure(W6ERR_SCHEME_FILE, path + ": cannot read the scheme file");
    return readText(text, name, path + ": ", scheme);
}

uint32_t schemeFromStruct(const W6SchemeSection *sections, const char *name, Scheme &scheme)
{
    std::vector<IniSection> read;
    std::string why;
    if (uint32_t code = readStructSections(sections, read, why); code != W6ERR_OK)
        return schemeFailure(code, why);
    // A null name becomes an empty view, which pick takes as "the only scheme"; a string_view must
    // not be built from a null pointer.
    return readSections(read, name ? std::string_view(name) : std::string_view(), "", scheme);
}

} // namespace w6
