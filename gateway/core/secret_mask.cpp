/*
 * Copies a text and swaps the value behind each secret key for a fixed mask. Keys are looked for
 * only at item starts; all other characters pass through unchanged. For example,
 * a=1;PASSWORD="x;y";b=2 comes out as a=1;PASSWORD=*****;b=2.
 */
#include "core/secret_mask.h"

#include <array>
#include <string_view>

namespace morva {
namespace {

constexpr std::array<std::string_view, 2> kSecretKeys = {"local_pass=", "PASSWORD="};
constexpr std::string_view kMask = "*****";

// The key of a secret item that begins at `pos`, or empty.
std::string_view secretKeyAt(const std::string &text, size_t pos)
{
    for (std::string_view key : kSecretKeys) {
        if (text.compare(pos, key.size(), key) == 0)
            return key;
    }
    return {};
}

// Where the value that begins at `pos` ends.
size_t valueEnd(const std::string &text, size_t pos)
{
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] == '"')
            quoted = !quoted;
        else if (text[pos] == ';' && !quoted)
            return pos;
    }
    return text.size();
}

} // namespace

std::string maskSecrets(const std::string &text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        bool itemStart = pos == 0 || text[pos - 1] == ';';
        std::string_view key = itemStart ? secretKeyAt(text, pos) : std::string_view();
        if (key.empty()) {
            out += text[pos++];
            continue;
        }
        out += key;
        out += kMask;
        // The skip stops on the ';' itself, so the next round copies it and the character after it
        // counts as an item start again.
        pos = valueEnd(text, pos + key.size());
    }
    return out;
}

} // namespace morva
