/*
 * Splits a connection address into items by the positions of their semicolons and reads, replaces
 * or removes the items of one key. Reading and writing share the same splitter and key test, so
 * both agree on what an item is. Text outside the matched items is copied through untouched.
 */
#include "urlitems.h"

#include "connect_secrets.h"

#include <stdexcept>
#include <vector>

namespace glintor {
namespace {

struct Item {
    size_t start; // the ';' before the item
    size_t end;   // the ';' after it, or the end of the text
};

std::vector<Item> items(std::string_view url)
{
    std::vector<Item> found;
    const size_t scheme = url.find("://");
    // The search starts behind "://", or at the beginning when the text has no scheme.
    size_t start = url.find(';', scheme == std::string_view::npos ? 0 : scheme + 3);
    while (start != std::string_view::npos && start < url.size()) {
        size_t end = start + 1;
        for (bool quoted = false; end < url.size() && (quoted || url[end] != ';'); ++end)
            if (url[end] == '"')
                quoted = !quoted;
        found.push_back({start, end});
        start = end;
    }
    return found;
}

bool hasKey(std::string_view url, const Item &item, std::string_view key)
{
    const std::string_view text = url.substr(item.start + 1, item.end - item.start - 1);
    // The '=' must follow the key directly, or "tls" would also match "tls_ca=...".
    return text.size() > key.size() && text.starts_with(key) && text[key.size()] == '=';
}

} // namespace

std::string UrlItem(std::string_view url, std::string_view key)
{
    std::string value;
    for (const Item &item : items(url)) {
        if (!hasKey(url, item, key))
            continue;
        // The 2 counts the ';' and the '='. The loop goes on after a match, so a later duplicate
        // wins.
        value = std::string(url.substr(item.start + key.size() + 2, item.end - item.start - key.size() - 2));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
    }
    return value;
}

std::string WithUrlItem(std::string_view url, std::string_view key, const std::string &value)
{
    std::string out;
    size_t from = 0;
    for (const Item &item : items(url)) {
        if (!hasKey(url, item, key))
            continue;
        // Copies what lies between the last removed item and this one.
        out.append(url.substr(from, item.start - from));
        from = item.end;
    }
    out.append(url.substr(from));
    if (value.empty())
        return out;
    const std::optional<std::string> carried = morva::common::settingsValue(value);
    if (!carried)
        throw std::invalid_argument(std::string(key) + " holds both ';' and '\"', which an address cannot carry");
    return out + ";" + std::string(key) + "=" + *carried;
}

std::string WithoutSecrets(std::string_view url)
{
    std::string out(url);
    // An empty value makes each pass a pure removal.
    for (const char *key : {"local_pass", "PASSWORD", "password", "token"})
        out = WithUrlItem(out, key, {});
    return out;
}

} // namespace glintor
