// The raw sections of a scheme text or structure: headers and key/value
// entries, each with the place it came from for error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "w6sys.h"

namespace w6 {

struct IniEntry {
    std::string key;
    std::string value;
    std::string where; // "line 12", "section 2, pair 3"
};

struct IniSection {
    std::string header; // without the brackets
    std::string where;
    std::vector<IniEntry> entries;
};

// Splits an ini text into sections.  Keys, values and headers are trimmed;
// empty lines and lines starting with ";" or "#" are skipped.
// W6ERR_SCHEME_BAD_FORMAT (`why` names the line) for a line
// outside any section, a line without "=", an empty key or a broken header.
uint32_t readIniSections(std::string_view text, std::vector<IniSection> &sections, std::string &why);

// Turns the sections of W6SchemeCreateSchemeFromStruct into the same form;
// W6ERR_SCHEME_BAD_FORMAT for a pair whose key or value is null, or too many.
uint32_t readStructSections(const W6SchemeSection *sections, std::vector<IniSection> &out,
                           std::string &why);

// White space (space and tab) dropped at both ends.
std::string_view trimmed(std::string_view text);

} // namespace w6
