// The words of a filter expression: column names, numbers, dates, quoted
// texts, the comparisons = != < <= > >= and ~, the words and/or/not, and
// parentheses.  Each token keeps where it starts, for the error messages.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glintor {

// A mistake in a filter expression at a character position (from 0).
class TFilterError : public std::runtime_error {
public:
    TFilterError(size_t position, const std::string &message)
        : std::runtime_error(message), Position(position)
    {
    }
    size_t Position;
};

enum class TTokenKind { Name, Number, Text, Compare, And, Or, Not, Open, Close, End };

struct TFilterToken {
    TTokenKind Kind;
    // The name, the number or date as written, the text without its quotes,
    // or the comparison's sign.
    std::string Value;
    size_t Position;
};

// Throws TFilterError for a character that starts no token or a text
// without its closing quote.
std::vector<TFilterToken> Tokenize(std::string_view text);

} // namespace glintor
