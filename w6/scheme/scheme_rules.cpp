/*
 * Holds the rules a scheme model must meet and reports the first breach as a code plus a sentence
 * in `why`, which is left alone on success. The checks for a new field, index or custom key
 * compare one candidate with a table holding what was accepted before it, so they also suit a
 * caller that builds a table step by step. validateScheme applies them to a finished model by
 * rebuilding each table in a scratch copy: fields, record size, custom keys, then indexes, because
 * an index may name only fields already present.
 */
#include "scheme/scheme_rules.h"

#include <cctype>
#include <string>
#include <vector>

#include "values/value_text.h"
#include "w6sys.h"

namespace w6 {
namespace {

bool isControl(char c)
{
    // Where char is signed, a byte such as 0xC3 is negative and would count as below 0x20 without
    // the cast, so non-ASCII names would be refused.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // The loop indexes both views by the size of `a`, so unequal lengths must leave first.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isValidName(std::string_view name)
{
    // Length is counted in bytes, not characters; 63 leaves room for the terminator in the 64-byte
    // arrays that copyName fills.
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    // These characters structure the texts around a name: a comma splits list items, "=" ends a
    // key, and parseSchemeUrl cuts at the last "|", so a scheme name holding one could not be
    // addressed by URL.
    for (char c : name)
        if (isControl(c) || c == ' ' || std::string_view(",=[]:|;#").find(c) != std::string_view::npos)
            return false;
    return true;
}

bool isValidValue(std::string_view value)
{
    // A tab may stand inside a value, but a line break may not, since it would end the line in the
    // text form.
    for (char c : value)
        if (isControl(c) && c != '\t')
            return false;
    // The empty test must come first: front() and back() are undefined on an empty view. An empty
    // value is valid.
    if (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                           value.back() == '\t'))
        return false;
    return true;
}

uint32_t checkField(const SchemeField &field, std::string &why)
{
    if (!isValidName(field.name)) {
        why = "bad field name " + quoted(field.name);
        return W6ERR_SCHEME_BAD_FORMAT;
    }
    if (!isValidValue(field.defaultValue)) {
        why = "bad default value of field " + quoted(field.name);
        return W6ERR_SCHEME_BAD_VALUE;
    }
    // An empty default means that the field has none, whatever its type, so there is nothing to
    // convert.
    if (field.defaultValue.empty())
        return W6ERR_OK;
    // Trial conversion into a buffer of exactly the field's size, 11 bytes for d16.5. The bytes
    // are thrown away; only the returned code counts, and every failure becomes
    // W6ERR_SCHEME_BAD_VALUE.
    std::string value(typeSize(field.type), '\0');
    uint32_t written = 0;
    if (valueFromText(field.type, field.defaultValue, value.data(), static_cast<uint32_t>(value.size()),
                      written, nullptr) != W6ERR_OK) {
        why = "default value " + quoted(field.defaultValue) + " does not fit type " +
              quoted(typeText(field.type)) + " of field " + quoted(field.name);
        return W6ERR_SCHEME_BAD_VALUE;
    }
    return W6ERR_OK;
}

uint32_t checkNewField(const SchemeTable &table, const SchemeField &field, std::string &why)
{
    // `table` must not hold `field` yet, or the field would be found as its own duplicate.
    if (table.findField(field.name)) {
        why = "duplicate field " + quoted(field.name);
        return W6ERR_SCHEME_DUP_FIELD;
    }
    return W6ERR_OK;
}

uint32_t checkNewIndex(const SchemeTable &table, const SchemeIndex &index, std::string &why)
{
    if (!isValidName(index.name)) {
        why = "bad index name " + quoted(index.name);
        return W6ERR_SCHEME_BAD_INDEX;
    }
    for (const SchemeIndex &other : table.indexes) {
        if (other.name == index.name) {
            why = "duplicate index " + quoted(index.name);
            return W6ERR_SCHEME_BAD_INDEX;
        }
    }
    if (index.fields.empty()) {
        why = "index " + quoted(index.name) + " has no fields";
        return W6ERR_SCHEME_BAD_INDEX;
    }
    // For each field the tests run in this order: reserved word, presence in the table,
    // repetition. With fields a, b, a the fault shows at i = 2, when j = 0 holds the same name.
    for (size_t i = 0; i < index.fields.size(); ++i) {
        const std::string &name = index.fields[i].name;
        // The index text marks with these words; a field so named would be read as a mark.
        if (equalsNoCase(name, "UNIQUE") || equalsNoCase(name, "desc")) {
            why = "index " + quoted(index.name) + " cannot name the field " + quoted(name);
            return W6ERR_SCHEME_BAD_INDEX;
        }
        if (!table.findField(name)) {
            why = "index " + quoted(index.name) + " names the missing field " + quoted(name);
            return W6ERR_SCHEME_BAD_INDEX;
        }
        for (size_t j = 0; j < i; ++j) {
            if (index.fields[j].name == name) {
                why = "index " + quoted(index.name) + " names the field " + quoted(name) + " twice";
                return W6ERR_SCHEME_BAD_INDEX;
            }
        }
    }
    return W6ERR_OK;
}

uint32_t checkNewCustom(const SchemeTable &table, std::string_view key, std::string_view value, std::string &why)
{
    // Written as "field=..." or "index=...", such a key would be read back as a definition instead
    // of a custom field. The comparison respects case, so "Field" is accepted.
    if (!isValidName(key) || key == "field" || key == "index") {
        why = "bad key " + quoted(key);
        return W6ERR_SCHEME_BAD_FORMAT;
    }
    if (!isValidValue(value)) {
        why = "bad value of key " + quoted(key);
        return W6ERR_SCHEME_BAD_FORMAT;
    }
    if (table.findCustom(key)) {
        why = "duplicate key " + quoted(key);
        return W6ERR_SCHEME_BAD_FORMAT;
    }
    return W6ERR_OK;
}

uint32_t checkRecordSize(const SchemeTable &table, std::string &why)
{
    // Summed in 64 bits: each field is below kMaxRecordSize, so nothing wraps.
    uint64_t end = 0;
    for (const SchemeField &field : table.fields) {
        uint64_t align = typeAlign(field.type);
        // Rounds `end` up to the field's alignment, then adds its size. A u1 followed by an i8
        // gives 1, then (1 + 7) / 8 * 8 + 8 = 16. No padding after the last field is counted.
        end = (end + align - 1) / align * align + typeSize(field.type);
        // Testing inside the loop stops the sum soon after it passes the limit; a record of
        // exactly 64 MiB is accepted.
        if (end > kMaxRecordSize) {
            why = "the record of table '" + table.name + "' exceeds 64 MiB";
            return W6ERR_SCHEME_BAD_FORMAT;
        }
    }
    return W6ERR_OK;
}

uint32_t validateScheme(const Scheme &scheme, std::string &why)
{
    if (!isValidName(scheme.name)) {
        why = "bad scheme name '" + scheme.name + "'";
        return W6ERR_SCHEME_BAD_FORMAT;
    }
    // Rebuilt item by item so that each check sees what comes before it,
    // as the text reader does.
    std::vector<std::string> seen;
    for (const SchemeTable &table : scheme.tables) {
        // Prefix for faults found by the item checks, whose messages mostly name only the item.
        std::string where = "table '" + table.name + "': ";
        if (!isValidName(table.name)) {
            why = "bad table name '" + table.name + "'";
            return W6ERR_SCHEME_BAD_FORMAT;
        }
        for (const std::string &name : seen) {
            if (name == table.name) {
                why = "duplicate table '" + table.name + "'";
                return W6ERR_SCHEME_BAD_FORMAT;
            }
        }
        seen.push_back(table.name);
        SchemeTable built;
        built.name = table.name;
        uint32_t code = W6ERR_OK;
        for (const SchemeField &field : table.fields) {
            // The field enters `built` after both checks pass. On a fault `code` stays set, which
            // skips every later stage for this table.
            if ((code = checkField(field, why)) != W6ERR_OK || (code = checkNewField(built, field, why)) != W6ERR_OK)
                break;
            built.fields.push_back(field);
        }
        if (code == W6ERR_OK)
            code = checkRecordSize(built, why);
        // `code` is part of the loop condition, so the first refused key ends the loop and also
        // keeps the index loop from starting.
        for (size_t i = 0; code == W6ERR_OK && i < table.custom.size(); ++i) {
            const auto &[key, value] = table.custom[i];
            if ((code = checkNewCustom(built, key, value, why)) == W6ERR_OK)
                built.custom.push_back(table.custom[i]);
        }
        // Indexes come last because checkNewIndex looks their fields up in `built`, which by now
        // holds all fields of the table.
        for (size_t i = 0; code == W6ERR_OK && i < table.indexes.size(); ++i) {
            if ((code = checkNewIndex(built, table.indexes[i], why)) == W6ERR_OK)
                built.indexes.push_back(table.indexes[i]);
        }
        if (code != W6ERR_OK) {
            why = where + why;
            return code;
        }
    }
    return W6ERR_OK;
}

} // namespace w6
