/*
 * Keeps configuration text in one sorted map and serves it raw or with its references resolved. A
 * load goes through a collector first, so the map changes only once the provider's whole walk has
 * succeeded. Browsing chooses its way by the last characters of the pattern: it either fetches one
 * key through the sized read of get, or walks a range of keys in map order. Only the range walk
 * expands references.
 */
#include "core/configuration.h"

#include <cstring>
#include <set>
#include <vector>

#include "core/config_provider.h"
#include "core/key_value_collector.h"

namespace morva {
namespace {

// Size of the first read of a single key in browse; larger values are read
// again with the size they need.
constexpr uint32_t kBrowseBufferSize = 4096;

} // namespace

uint32_t Configuration::load(IConfigProvider &provider)
{
    KVCB collector;
    uint32_t code = provider.browse(collector);
    if (code != MV_ERR_OK)
        return code;
    // Keys stored earlier that this load does not bring stay in the map.
    for (const auto &entry : collector.values())
        values_[entry.first] = entry.second;
    return MV_ERR_OK;
}

void Configuration::put(const std::string &key, const std::string &value)
{
    values_[key] = value;
}

uint32_t Configuration::get(const char *key, char *buffer, uint32_t *size, const char *def) const
{
    auto it = values_.find(key);
    const char *value = nullptr;
    size_t length = 0;
    if (it != values_.end()) {
        value = it->second.c_str();
        length = it->second.size();
    } else if (def != nullptr) {
        value = def;
        length = std::strlen(def);
    } else {
        return MV_ERR_INVALIDARGUMENT;
    }
    // The size needed is length + 1 in 32 bits; a length of UINT32_MAX would wrap it to 0.
    if (length >= UINT32_MAX)
        return MV_ERR_OVERFLOW;
    // With a null buffer *size is only written, and the call ends in the branch below, since even
    // an empty value needs one byte; memcpy thus never gets the null buffer.
    uint32_t available = buffer != nullptr ? *size : 0;
    if (available < length + 1) {
        *size = static_cast<uint32_t>(length + 1);
        return MV_ERR_BUFFERTOOSMALL;
    }
    std::memcpy(buffer, value, length + 1);
    return MV_ERR_OK;
}

uint32_t Configuration::browse(const std::string &pattern, mv_config_callback_t callback, void *userData,
                               const char *def) const
{
    if (pattern.empty())
        return MV_ERR_INVALIDARGUMENT;
    // "sec.*" becomes the prefix "sec."; a lone "*" leaves an empty prefix, which matches every
    // key.
    if (pattern.back() == '*')
        return browsePrefix(pattern, pattern.substr(0, pattern.size() - 1), false, callback, userData);
    if (pattern.back() != '.')
        return browseOne(pattern, callback, userData, def);
    if (pattern.size() >= 2 && pattern[pattern.size() - 2] == '*')
        return browsePrefix(pattern, pattern.substr(0, pattern.size() - 2), true, callback, userData);
    return MV_ERR_INVALIDARGUMENT;
}

uint32_t Configuration::browseOne(const std::string &pattern, mv_config_callback_t callback, void *userData,
                                  const char *def) const
{
    std::vector<char> buffer(kBrowseBufferSize);
    uint32_t size = kBrowseBufferSize;
    uint32_t code = get(pattern.c_str(), buffer.data(), &size, def);
    if (code == MV_ERR_BUFFERTOOSMALL) {
        // The failed read left the bytes needed in size, terminator included, so the second read
        // fits.
        buffer.resize(size);
        code = get(pattern.c_str(), buffer.data(), &size, def);
    }
    if (code != MV_ERR_OK)
        return code;
    // A single key is handed over raw; the callback's answer has nothing to
    // stop.
    callback(pattern.c_str(), pattern.c_str(), buffer.data(), userData);
    return MV_ERR_OK;
}

uint32_t Configuration::browsePrefix(const std::string &pattern, const std::string &prefix, bool directOnly,
                                     mv_config_callback_t callback, void *userData) const
{
    // Sorted order puts all keys with the prefix in one run that starts at lower_bound, so the
    // first key without it ends the walk.
    for (auto it = values_.lower_bound(prefix); it != values_.end(); ++it) {
        const std::string &key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0)
            break;
        // For the prefix "a." the key "a.b" is handed over, while "a.b.c" has a further dot and is
        // skipped.
        if (directOnly && key.find('.', prefix.size()) != std::string::npos)
            continue;
        std::string value;
        // A failed expansion ends the walk with its code, though the callback has already received
        // the keys before it.
        if (uint32_t code = expand(key, it->second, value); code != MV_ERR_OK)
            return code;
        if (callback(pattern.c_str(), key.c_str(), value.c_str(), userData) != 0)
            break;
    }
    return MV_ERR_OK;
}

// Expands without recursion, so that a long chain of references in a file
// cannot exhaust the stack.  Each frame is one value being expanded; the set
// holds the keys of all open frames, and a reference to one of them would
// expand a key inside its own expansion, so it stays as written.
uint32_t Configuration::expand(const std::string &key, const std::string &value, std::string &result) const
{
    // The pointers refer to the caller's strings or to map entries, which must stay unchanged
    // until the expansion ends; pos is where the unread rest of the text begins.
    struct Frame {
        const std::string *key;
        const std::string *text;
        size_t pos;
        std::string out;
    };
    std::vector<Frame> frames;
    std::set<std::string> open;
    frames.push_back(Frame{&key, &value, 0, std::string()});
    open.insert(key);

    for (;;) {
        // Fetched anew on each turn, because push_back may move the frames and pop_back destroys
        // the last one.
        Frame &frame = frames.back();
        const std::string &text = *frame.text;
        size_t start = text.find("${", frame.pos);
        size_t close = start == std::string::npos ? std::string::npos : text.find('}', start + 2);
        // No complete reference is left; an unclosed "${" counts as plain text. The finished text
        // goes to the frame below: with a = "x${b}" and b = "1", the frame of b ends with "1" and
        // the frame of a grows from "x" to "x1".
        if (close == std::string::npos) {
            frame.out.append(text, frame.pos, std::string::npos);
            std::string done = std::move(frame.out);
            // Closing the key lets a later reference expand it again, so "${b}${b}" gives the
            // value twice. The erase comes before pop_back, which destroys the frame holding the
            // key pointer.
            open.erase(*frame.key);
            frames.pop_back();
            if (frames.empty()) {
                result = std::move(done);
                return MV_ERR_OK;
            }
            frames.back().out += done;
            if (frames.back().out.size() > kMaxExpanded)
                return MV_ERR_OVERFLOW;
            continue;
        }
        frame.out.append(text, frame.pos, start - frame.pos);
        if (frame.out.size() > kMaxExpanded)
            return MV_ERR_OVERFLOW;
        // Moved past the '}' before a new frame opens, so that this frame resumes behind the
        // reference.
        frame.pos = close + 1;
        std::string name = text.substr(start + 2, close - start - 2);
        auto target = values_.find(name);
        if (target == values_.end() || open.count(name) != 0) {
            frame.out += "${" + name + "}";
            continue;
        }
        if (frames.size() > kMaxDepth) // the value itself and kMaxDepth references below it
            return MV_ERR_OVERFLOW;
        open.insert(name);
        frames.push_back(Frame{&target->first, &target->second, 0, std::string()});
    }
}

} // namespace morva
