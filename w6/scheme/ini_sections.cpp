#include "scheme/ini_sections.h"

namespace w6 {
namespace {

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
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

uint32_t readIniSections(std::string_view text, std::vector<IniSection> &sections, std::string &why)
{
    sections.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                return refuse(why, lineName(number) + ": broken section header");
            sections.push_back(IniSection{std::string(trimmed(line.substr(1, line.size() - 2))),
                                          lineName(number), {}});
            continue;
        }
        if (sections.empty())
            return refuse(why, lineName(number) + ": line outside any section");
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return refuse(why, lineName(number) + ": line without '='");
        std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty())
            return refuse(why, lineName(number) + ": empty key");
        sections.back().entries.push_back(
            IniEntry{std::string(key), std::string(trimmed(line.substr(equals + 1))), lineName(number)});
    }
    return W6ERR_OK;
}

uint32_t readStructSections(const W6SchemeSection *sections, std::vector<IniSection> &out, std::string &why)
{
    out.clear();
    for (size_t s = 0; sections[s].header; ++s) {
        if (s == kMaxStructItems)
            return refuse(why, "structure without its final section");
        std::string where = "section " + std::to_string(s + 1);
        IniSection section{std::string(trimmed(sections[s].header)), where, {}};
        const W6SchemePair *pairs = sections[s].pairs;
        for (size_t p = 0; pairs && (pairs[p].key || pairs[p].value); ++p) {
            std::string pairWhere = where + ", pair " + std::to_string(p + 1);
            if (p == kMaxStructItems)
                return refuse(why, where + ": pairs without their final pair");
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
