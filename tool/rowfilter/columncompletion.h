// Completing column names while a filter expression is typed: the word
// that ends at the cursor, and the columns whose names start with it.
#pragma once

#include "sortedlist/fieldextractor.h"

#include <string>
#include <string_view>
#include <vector>

namespace glintor {

struct TWordAtCursor {
    size_t Start = 0;
    std::string Prefix;
};

// The name being typed before `cursor`; empty inside a quoted text or
// where a number or a sign ends at the cursor.
TWordAtCursor WordBefore(std::string_view text, size_t cursor);
// The names of the columns that start with `prefix` (in any case), in the
// table's order; the words and/or/not are not columns.
std::vector<std::string> ColumnsStartingWith(const std::vector<TFieldExtractor> &fields, std::string_view prefix);

} // namespace glintor
