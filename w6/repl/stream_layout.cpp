/*
 * Builds the subjects and small binary payloads of a replicated stream and parses them back.
 * Subjects are split into tokens at the dots, then recognised by token count and fixed words, with
 * numeric tokens converted strictly. The parsers report unusable input through their result, as
 * Other, false or an empty string, and throw nothing of their own for it. The functions share no
 * state, so no call order is needed between them.
 */
#include "repl/stream_layout.h"

#include <charconv>
#include <cstring>

namespace w6::repl {
namespace {

// Accepts only a text that is a number from end to end: "12" passes, while "", "12a" and a value
// too large for T fail. A refused text can still have changed value, as "12a" leaves 12 in it.
template <typename T>
bool readNumber(std::string_view text, T &value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Splits at '.', at most `max` tokens; false when there are more.  Every
// stream message's subject and reply go through here: memchr finds the dots
// without the bounds checks of a substring per token.
bool splitTokens(std::string_view text, std::string_view *tokens, size_t max, size_t &count)
{
    count = 0;
    const char *start = text.data();
    const char *end = start + text.size();
    for (;;) {
        if (count == max)
            return false;
        // An empty rest skips memchr, since an empty view may carry a null pointer. It still
        // yields a token, so "a." gives "a" and "", and an empty text gives one empty token.
        const char *dot =
            start == end ? nullptr : static_cast<const char *>(std::memchr(start, '.', static_cast<size_t>(end - start)));
        const char *stop = dot != nullptr ? dot : end;
        tokens[count++] = std::string_view(start, static_cast<size_t>(stop - start));
        if (dot == nullptr)
            return true;
        start = dot + 1;
    }
}

bool isI8(const SchemeField &field, std::string_view name)
{
    return field.name == name && field.type.kind == TypeKind::Int64;
}

} // namespace

std::string streamPrefix(std::string_view origin)
{
    return "w6." + std::string(origin);
}

std::string schemeSubject(std::string_view origin)
{
    return streamPrefix(origin) + ".scheme";
}

std::string clearedSubject(std::string_view origin)
{
    return streamPrefix(origin) + ".cleared";
}

std::string recordSubject(std::string_view origin, uint32_t table, int64_t replId)
{
    return streamPrefix(origin) + ".r." + std::to_string(table) + "." + std::to_string(replId);
}

SubjectKind classifySubject(std::string_view subject)
{
    // One slot more than the longest known form needs. Subjects of six tokens match no kind below,
    // and longer ones already fail in the split.
    std::string_view tokens[6];
    size_t count = 0;
    SubjectKind result;
    if (!splitTokens(subject, tokens, 6, count) || count < 3 || tokens[0] != "w6")
        return result;
    if (count == 3 && tokens[2] == "scheme")
        result.kind = SubjectKind::Scheme;
    else if (count == 3 && tokens[2] == "cleared")
        result.kind = SubjectKind::Cleared;
    else if (count == 5 && tokens[2] == "r" && readNumber(tokens[3], result.table))
        result.kind = SubjectKind::Record;
    return result;
}

// Nine tokens are the short form: "$JS.ACK.S.C.1.42.7.1700.3" gives sequence 42, delivered 7 and
// pending 3. The outputs are filled one after another, so they mean something only when the result
// is true.
bool parseAckSubject(std::string_view reply, uint64_t &sequence, uint64_t &pending, uint64_t &delivered)
{
    // $JS.ACK.<stream>.<consumer>.<delivered>.<sseq>.<cseq>.<time>.<pending>
    // or, with domain and account: 12 tokens with sseq at 7, cseq at 8 and
    // pending at 10.
    std::string_view tokens[13];
    size_t count = 0;
    if (!splitTokens(reply, tokens, 13, count) || count < 9 || tokens[0] != "$JS" || tokens[1] != "ACK")
        return false;
    size_t seqAt = count == 9 ? 5 : 7;
    size_t pendingAt = count == 9 ? 8 : 10;
    // Ten tokens fit neither form, and index 10 must exist for the pending count of the long one.
    if (count != 9 && count < 11)
        return false;
    return readNumber(tokens[seqAt], sequence) && readNumber(tokens[seqAt + 1], delivered) &&
           readNumber(tokens[pendingAt], pending);
}

bool parseAckSubject(std::string_view reply, uint64_t &sequence, uint64_t &pending)
{
    uint64_t delivered = 0;
    return parseAckSubject(reply, sequence, pending, delivered);
}

std::string snapshotSourceOf(std::string_view description)
{
    constexpr std::string_view key = "snapshot=";
    size_t at = description.find(key);
    // The key counts only at the start or after a separator, so "mysnapshot=A" names no source.
    if (at == std::string_view::npos || (at != 0 && description[at - 1] != ';' && description[at - 1] != ' '))
        return {};
    std::string_view rest = description.substr(at + key.size());
    size_t end = rest.find_first_of("; ");
    // Without a separator end is npos and the name runs to the end of the description.
    std::string_view name = rest.substr(0, end);
    return validStreamName(name) ? std::string(name) : std::string();
}

bool validStreamName(std::string_view name)
{
    if (name.empty() || name.size() > 200)
        return false;
    // Dots, blanks and the wildcards '*' and '>' fall outside this set, so an accepted name stays
    // a single literal token inside a subject.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool isReplicatedTable(const SchemeTable &table)
{
    // The size test comes first because it guards the three indexed accesses.
    return table.fields.size() >= 3 && isI8(table.fields[0], "replID") && isI8(table.fields[1], "replRev") &&
           isI8(table.fields[2], "replAct");
}

bool sameRecordShape(const SchemeTable &a, const SchemeTable &b)
{
    if (a.fields.size() != b.fields.size())
        return false;
    for (size_t i = 0; i < a.fields.size(); ++i) {
        if (a.fields[i].name != b.fields[i].name || a.fields[i].type != b.fields[i].type)
            return false;
    }
    return true;
}

std::vector<uint8_t> encodeCleared(const std::vector<ClearedEntry> &entries)
{
    // Entry i starts at 4 + 12 * i with its revision 4 bytes later; two entries take 28 bytes, the
    // second at 16. Fields are copied one by one because the struct may have padding that the
    // packed form lacks. An empty list gives a bare zero count, which decodeCleared refuses.
    std::vector<uint8_t> out(4 + 12 * entries.size());
    uint32_t count = static_cast<uint32_t>(entries.size());
    std::memcpy(out.data(), &count, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::memcpy(out.data() + 4 + 12 * i, &entries[i].table, 4);
        std::memcpy(out.data() + 8 + 12 * i, &entries[i].revision, 8);
    }
    return out;
}

bool decodeCleared(const uint8_t *data, size_t size, std::vector<ClearedEntry> &entries)
{
    entries.clear();
    uint32_t count = 0;
    if (data == nullptr || size < 4)
        return false;
    std::memcpy(&count, data, 4);
    // Dividing the size avoids multiplying a count read from the data, which could overflow. It
    // also ties the resize below to the bytes present: 28 bytes pass only with a count of 2. The
    // remainder test refuses trailing bytes.
    if (count == 0 || (size - 4) / 12 != count || (size - 4) % 12 != 0)
        return false;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(&entries[i].table, data + 4 + 12 * i, 4);
        std::memcpy(&entries[i].revision, data + 8 + 12 * i, 8);
    }
    return true;
}

} // namespace w6::repl
