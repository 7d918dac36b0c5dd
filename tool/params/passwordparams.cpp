#include "passwordparams.h"

#include <vector>

namespace glintor {
namespace {

constexpr std::string_view kPasswordKey = "local_pass=";
constexpr std::string_view kPasswordMask = "*****";

struct PasswordItem {
    size_t cut;   // where the item's removal starts: its ';', or 0 for a first item
    size_t value; // the value's first character
    size_t end;   // the ';' after the item, or the end of the text
};

// Items follow the first ';' behind "://"; a text that is no URL has its
// first item at the start.  A ';' inside double quotes separates nothing.
std::vector<PasswordItem> passwordItems(std::string_view text)
{
    std::vector<PasswordItem> found;
    const size_t scheme = text.find("://");
    size_t item = 0;
    size_t cut = 0;
    if (scheme != std::string_view::npos) {
        cut = text.find(';', scheme + 3);
        if (cut == std::string_view::npos)
            return found;
        item = cut + 1;
    }
    while (item <= text.size()) {
        size_t end = item;
        bool quoted = false;
        while (end < text.size() && (quoted || text[end] != ';')) {
            if (text[end] == '"')
                quoted = !quoted;
            ++end;
        }
        if (text.substr(item).starts_with(kPasswordKey))
            found.push_back({cut, item + kPasswordKey.size(), end});
        if (end >= text.size())
            break;
        cut = end;
        item = end + 1;
    }
    return found;
}

} // namespace

std::string MaskPassword(std::string_view text)
{
    std::string out;
    size_t from = 0;
    for (const PasswordItem &password : passwordItems(text)) {
        out.append(text.substr(from, password.value - from));
        out.append(kPasswordMask);
        from = password.end;
    }
    out.append(text.substr(from));
    return out;
}

std::string WithoutPassword(std::string_view text)
{
    std::string out;
    size_t from = 0;
    for (const PasswordItem &password : passwordItems(text)) {
        out.append(text.substr(from, password.cut - from));
        // A first item goes with the ';' after it; any other with the one before.
        from = password.cut == 0 && password.value == kPasswordKey.size() && password.end < text.size()
                   ? password.end + 1
                   : password.end;
    }
    out.append(text.substr(from));
    return out;
}

} // namespace glintor
