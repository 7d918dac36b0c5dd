/*
 * Cuts a filter expression into tokens in one pass from left to right, choosing the kind of each
 * from its first character and, for some signs, the one after it. The list ends with an End token,
 * so a parser can look at the next token without testing for the end of the list. Column names are
 * not checked here; a character that fits nowhere stops the pass with a TFilterError at its
 * position.
 */
#include "filtertokens.h"

#include "params/paramstrings.h"

#include <cctype>

namespace glintor {
namespace {

// Signs that other filter languages use, with what this one writes instead.
const char *habitHint(std::string_view rest)
{
    static constexpr struct {
        std::string_view sign;
        const char *hint;
    } habits[] = {
        {"==", "'==' is written '=' here: price = 10"},
        {"&&", "'&&' is written 'and' here: qty > 5 and side = 1"},
        {"||", "'||' is written 'or' here: side = 1 or side = -1"},
    };
    for (const auto &habit : habits)
        if (rest.substr(0, habit.sign.size()) == habit.sign)
            return habit.hint;
    return nullptr;
}

bool isNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isNamePart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// A number, or a date such as 2026-12-16: digits with '.', '-' and ':'
// inside, so a date needs no quotes.
size_t numberEnd(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size()) {
        const char c = text[end];
        // A sign counts as inner only when a digit follows, so "2026-12-16" is one token and so is
        // "10-3", as there is no subtraction. "1e5" ends after the "1", and "e5" becomes a name.
        const bool inner = (c == '.' || c == '-' || c == ':') && end + 1 < text.size() &&
                           std::isdigit(static_cast<unsigned char>(text[end + 1]));
        if (!std::isdigit(static_cast<unsigned char>(c)) && !inner)
            break;
        ++end;
    }
    return end;
}

TTokenKind wordKind(const std::string &word)
{
    // The three words are taken in any letter case, so an unquoted AND is never read as a column
    // name.
    if (SameText(word, "and"))
        return TTokenKind::And;
    if (SameText(word, "or"))
        return TTokenKind::Or;
    if (SameText(word, "not"))
        return TTokenKind::Not;
    return TTokenKind::Name;
}

} // namespace

std::vector<TFilterToken> Tokenize(std::string_view text)
{
    std::vector<TFilterToken> tokens;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++at;
            continue;
        }
        const size_t start = at;
        if (isNameStart(c)) {
            while (at < text.size() && isNamePart(text[at]))
                ++at;
            std::string word(text.substr(start, at - start));
            // Braces evaluate from left to right, so wordKind reads the word before it is moved
            // into the token.
            tokens.push_back({wordKind(word), std::move(word), start});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '.') && at + 1 < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[at + 1])))) {
            at = numberEnd(text, at);
            tokens.push_back({TTokenKind::Number, std::string(text.substr(start, at - start)), start});
        } else if (c == '"' || c == '\'') {
            // A quote inside a text is written twice.
            std::string value;
            ++at;
            for (;;) {
                if (at >= text.size())
                    throw TFilterError(start, "the text has no closing quote");
                // Only the kind of quote that opened the text can close it: 'it''s' and "it's"
                // both give it's.
                if (text[at] == c) {
                    if (at + 1 < text.size() && text[at + 1] == c) {
                        value += c;
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at++];
            }
            tokens.push_back({TTokenKind::Text, std::move(value), start});
        } else if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? TTokenKind::Open : TTokenKind::Close, std::string(1, c), start});
            // This test has to come before the one for a single '=', which would otherwise split
            // "==" into two comparisons and lose the hint.
            ++at;
        } else if (const char *hint = habitHint(text.substr(at))) {
            throw TFilterError(start, hint);
        } else if (c == '=' || c == '~') {
            tokens.push_back({TTokenKind::Compare, std::string(1, c), start});
            ++at;
        } else if (c == '!' || c == '<' || c == '>') {
            // The longer sign wins: "<=" is one token, not '<' followed by a stray '='.
            const bool withEqual = at + 1 < text.size() && text[at + 1] == '=';
            if (c == '!' && !withEqual)
                throw TFilterError(start, "'!' needs '=' after it");
            at += withEqual ? 2 : 1;
            tokens.push_back({TTokenKind::Compare, std::string(text.substr(start, at - start)), start});
        } else {
            throw TFilterError(start, std::string("unexpected '") + c + "'");
        }
    }
    // Its position is the length of the text, so an error about something missing points just
    // behind the last character.
    tokens.push_back({TTokenKind::End, {}, text.size()});
    return tokens;
}

} // namespace glintor
