/*
 * Finds the partly typed name that ends at the cursor and lists the columns it could become.
 * WordBefore gives the prefix, which ColumnsStartingWith then matches; an empty prefix means there
 * is nothing to offer.
 */
#include "columncompletion.h"

#include <cctype>

namespace glintor {
namespace {

bool isNamePart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

bool startsWithFolded(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

TWordAtCursor WordBefore(std::string_view text, size_t cursor)
{
    cursor = std::min(cursor, text.size());
    // Whether the cursor stands inside a text depends on the quotes before it, hence the scan from
    // the start. A doubled quote closes the text and opens it again at once.
    char quote = 0;
    for (size_t i = 0; i < cursor; ++i) {
        if (quote == 0 && (text[i] == '"' || text[i] == '\''))
            quote = text[i];
        else if (text[i] == quote)
            quote = 0;
    }
    if (quote != 0)
        return {cursor, {}};
    size_t start = cursor;
    while (start > 0 && isNamePart(text[start - 1]))
        --start;
    // A run that starts with a digit, such as "12ab", is no name.
    if (start == cursor || std::isdigit(static_cast<unsigned char>(text[start])))
        return {cursor, {}};
    return {start, std::string(text.substr(start, cursor - start))};
}

std::vector<std::string> ColumnsStartingWith(const std::vector<TFieldExtractor> &fields, std::string_view prefix)
{
    std::vector<std::string> names;
    if (prefix.empty())
        return names;
    for (const TFieldExtractor &field : fields)
        if (startsWithFolded(field.Name, prefix))
            names.push_back(field.Name);
    return names;
}

} // namespace glintor
