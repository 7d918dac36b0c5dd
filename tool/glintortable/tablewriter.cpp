/*
 * Writes a record list as plain separated text, as quoted delimited text or as JSON lines. The
 * three writers share forRows, which visits either the chosen rows or the whole list, and take
 * cell texts from the list's CellText. Only the JSON writer looks at the null flags itself. Output
 * goes straight to the stream, whose state is left for the caller to check.
 */
#include "tablewriter.h"

#include "datalist.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <string_view>

namespace glintor {
namespace {

template <typename Visit>
void forRows(const TDataList &list, TRowChoice rows, Visit visit)
{
    // An absent choice means the whole list, but a choice that is present and empty writes no
    // rows.
    if (!rows) {
        list.ForEachRow(visit);
        return;
    }
    for (const uint8_t *row : *rows)
        visit(row);
}

void writeCell(std::ostream &out, std::string_view text, char separator)
{
    // Quoting depends on the separator in use: 1,5 is quoted when it is a comma and stays bare
    // when it is a tab.
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
        out << text;
        return;
    }
    out.put('"');
    for (const char c : text) {
        if (c == '"')
            out.put('"');
        out.put(c);
    }
    out.put('"');
}

bool isInteger(const std::string &type)
{
    return !type.empty() && (type[0] == 'i' || type[0] == 'I' || type[0] == 'u' || type[0] == 'U');
}

} // namespace

void WriteTable(const TDataList &list, std::ostream &out, char separator, TRowChoice rows)
{
    forRows(list, rows, [&](const uint8_t *row) {
        bool written = false;
        for (const TFieldExtractor &field : list.Extractors()) {
            // Goes by whether a field came before, not by its text, so empty cells keep their
            // place: an empty cell and then b give ;b with a semicolon.
            if (written)
                out.put(separator);
            out << list.CellText(row, field);
            written = true;
        }
        out << "\r\n";
    });
    out.put('\0');
}

void WriteDelimited(const TDataList &list, std::ostream &out, char separator, TRowChoice rows)
{
    // The header and the rows differ only in where a cell's text comes from, so both pass through
    // the same separators and quoting.
    auto line = [&](auto cell) {
        bool first = true;
        for (const TFieldExtractor &field : list.Extractors()) {
            if (!first)
                out.put(separator);
            writeCell(out, cell(field), separator);
            first = false;
        }
        out << "\r\n";
    };
    line([](const TFieldExtractor &field) { return field.Title; });
    forRows(list, rows, [&](const uint8_t *row) {
        line([&](const TFieldExtractor &field) { return list.CellText(row, field); });
    });
}

void WriteJsonLines(const TDataList &list, std::ostream &out, TRowChoice rows)
{
    forRows(list, rows, [&](const uint8_t *row) {
        // The ordered object keeps the fields in the list's order. A repeated field name would
        // overwrite the earlier value.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        const uint8_t *flags = list.Flags(row);
        for (const TFieldExtractor &field : list.Extractors()) {
            // A field beyond the list's flags counts as a value, so nothing is read past their
            // end.
            const uint8_t flag = field.Index < list.FieldCount() ? flags[field.Index] : static_cast<uint8_t>(nfValue);
            if (flag == nfUndefined)
                continue;
            if (flag == nfNull) {
                object[field.Name] = nullptr;
                continue;
            }
            const std::string text = list.CellText(row, field);
            int64_t number = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
            // The number must take up the whole text and fit 64 signed bits: 12 is written as a
            // number, while 12.5 or 18446744073709551615 stays a string and loses no digits.
            if (isInteger(field.FieldType) && !text.empty() && error == std::errc() && end == text.data() + text.size())
                object[field.Name] = number;
            else
                object[field.Name] = text;
        }
        // Texts that are not UTF-8 are written with replacement characters
        // rather than failing the whole export.
        out << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    });
}

} // namespace glintor
