// Parameter strings: the "name=value;name=value" texts that the user types
// for environments, connections, streams and services.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glintor {

// Cuts `text` into items at `separator`.  Control characters (codes 1..31)
// around items are skipped, an item in double quotes may hold the separator
// ("" inside it stands for one quote), and every double quote left in an
// item is removed.  Items are not trimmed and may be empty; a separator at
// the very end adds no empty item.  A zero character ends the text.
std::vector<std::string> SplitParams(std::string_view text, char separator);

// Keeps the items of `text` (split at ';') whose name is one of `names`,
// grouped by name in the order of `names` and joined with ';'.  An item
// matches a name when it starts with "<name>=" or equals the name, ignoring
// the case of letters.
std::string SelectParams(std::string_view text, const std::vector<std::string> &names);

// Case-insensitive (ASCII letters) equality and prefix test, shared by the
// units that look up names in parameter strings and hints.
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);

// The name an object URL gives its object: the text between "://" and the
// first ";" ("DEMO_TRADES" of "w6repl://DEMO_TRADES;mode=online"); the
// whole URL when it has no "://".
std::string ObjectName(std::string_view url);

// `text` without the blanks around it, led by `scheme` when it names no
// scheme of its own ("DEMO_TRADES" with "w6repl://" gives
// "w6repl://DEMO_TRADES"); an empty scheme or text leaves it as it is.
std::string WithScheme(std::string_view text, std::string_view scheme);

// The value of the first item "<name>=<value>" of `items`, ignoring the
// case of the name; empty when there is none.
std::string ParamValue(const std::vector<std::string> &items, std::string_view name);

} // namespace glintor
