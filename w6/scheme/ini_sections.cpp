/*
 * Turns a scheme, given either as ini text or as an array of C structures, into the same list of
 * sections with key and value entries. Both readers trim names, keys and values, and attach to
 * each item a description of where it came from. The first fault ends the reading with a format
 * error and a message naming the place, and the output then holds just what was completed before
 * it.
 */
#include "scheme/ini_sections.h"

#include "common/ini_lines.h"

namespace w6 {
namespace {

// Blanks of scheme texts: space and tab.
constexpr std::string_view kBlanks = " \t";

// Guards against a structure without its terminating section or pair.
constexpr size_t kMaxStructItems = 1u << 20;

uint32_t refuse(std::string &why, std::string text)
{
    why = std::move(text);
    return W6ERR_SCHEME_BAD_FORMAT;
}

std::string lineName(size_t number)
{
    return "line " + std::to_string(number);
}

} // namespace

std::string_view trimmed(std::string_view text)
{
    return trimmedOf(text, kBlanks);
}

uint32_t readIniSections(std::string_view text, std::vector<IniSection> &sections, std::string &why)
{
    sections.clear();
    uint32_t result = W6ERR_OK;
    forEachIniLine(text, kBlanks, [&](size_t number, std::string_view line) {
        if (line[0] == '[') {
            // The size test refuses "[]", which has no room for a name.
            if (line.back() != ']' || line.size() < 3) {
                result = refuse(why, lineName(number) + ": broken section header");
                return false;
            }
            sections.push_back(IniSection{std::string(trimmed(line.substr(1, line.size() - 2))),
                                          lineName(number), {}});
            return true;
        }
        size_t equals = line.find('=');
        // Without '=' the key is the whole line, harmless because that case is refused before the
        // key is tested. Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
        std::string_view key = trimmed(line.substr(0, equals));
        if (sections.empty())
            result = refuse(why, lineName(number) + ": line outside any section");
        else if (equals == std::string_view::npos)
            result = refuse(why, lineName(number) + ": line without '='");
        else if (key.empty())
            result = refuse(why, lineName(number) + ": empty key");
        else
            sections.back().entries.push_back(
                IniEntry{std::string(key), std::string(trimmed(line.substr(equals + 1))), lineName(number)});
        return result == W6ERR_OK;
    });
    return result;
}

// A null header ends the sections, and a pair with both texts null ends the pairs. A null pairs
// pointer means a section without entries.
uint32_t readStructSections(const W6SchemeSection *sections, std::vector<IniSection> &out, std::string &why)
{
    out.clear();
    for (size_t s = 0; sections[s].header; ++s) {
        // Checked only once a further header was found, so exactly kMaxStructItems sections with a
        // proper end still pass.
        if (s == kMaxStructItems)
            return refuse(why, "structure without its final section");
        std::string where = "section " + std::to_string(s + 1);
        IniSection section{std::string(trimmed(sections[s].header)), where, {}};
        const W6SchemePair *pairs = sections[s].pairs;
        for (size_t p = 0; pairs && (pairs[p].key || pairs[p].value); ++p) {
            std::string pairWhere = where + ", pair " + std::to_string(p + 1);
            if (p == kMaxStructItems)
                return refuse(why, where + ": pairs without their final pair");
            // The loop stops only when both texts are null, so one null here is a fault and not
            // the end.
            if (!pairs[p].key || !pairs[p].value)
                return refuse(why, pairWhere + ": pair with a null text");
            std::string_view key = trimmed(pairs[p].key);
            if (key.empty())
                return refuse(why, pairWhere + ": empty key");
            section.entries.push_back(IniEntry{std::string(key), std::string(trimmed(pairs[p].value)), pairWhere});
        }
        out.push_back(std::move(section));
    }
    return W6ERR_OK;
}

} // namespace w6
