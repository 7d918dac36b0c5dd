// Models to scheme texts, in the form the reader takes back unchanged.
#include "scheme/scheme_error.h"
#include "scheme/scheme_rules.h"
#include "scheme/scheme_text.h"

namespace w6 {
namespace {

// UNIQUE stands before the fields, and desc follows the field it marks. The order matters, because
// a mark is told from a field only by its word.
void writeIndex(const SchemeIndex &index, std::string &text)
{
    text += "index=";
    text += index.name;
    if (index.unique)
        text += ",UNIQUE";
    for (const IndexField &field : index.fields) {
        text += ',';
        text += field.name;
        if (field.descending)
            text += ",desc";
    }
    text += '\n';
}

void writeTable(const Scheme &scheme, const SchemeTable &table, std::string &text)
{
    text += "\n[table:" + scheme.name + ":" + table.name + "]\n";
    for (const SchemeField &field : table.fields) {
        text += "field=" + field.name + "," + typeText(field.type);
        // Without a default the comma is left out too, giving "field=replID,i8".
        if (!field.defaultValue.empty())
            text += "," + field.defaultValue;
        text += '\n';
    }
    for (const SchemeIndex &index : table.indexes)
        writeIndex(index, text);
    for (const auto &[key, value] : table.custom)
        text += key + "=" + value + "\n";
}

} // namespace

uint32_t schemeToText(const Scheme &scheme, std::string &text)
{
    std::string why;
    // The writers below join strings without escaping, so the model must pass every rule first.
    // Whatever code the check gives, the caller sees W6ERR_SCHEME_BAD_FORMAT.
    if (uint32_t code = validateScheme(scheme, why); code != W6ERR_OK)
        return schemeFailure(W6ERR_SCHEME_BAD_FORMAT, "scheme '" + scheme.name + "' has no text form: " + why);
    std::string out = "[dbscheme:" + scheme.name + "]\n";
    if (scheme.lifeNumber != 0)
        out += "lifenum=" + std::to_string(scheme.lifeNumber) + "\n";
    // All table lines must precede the first [table:...] header, which would otherwise end the
    // dbscheme section; hence two passes over the tables.
    for (const SchemeTable &table : scheme.tables)
        out += "table=" + table.name + "\n";
    for (const SchemeTable &table : scheme.tables)
        writeTable(scheme, table, out);
    text = std::move(out);
    clearSchemeError();
    return W6ERR_OK;
}

} // namespace w6
