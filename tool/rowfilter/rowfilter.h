// A filter over a table's rows, compiled once from an expression such as
//   price > 100 and side = -1
//   isin ~ "XS12" or not (replAct != 0)
// Columns are named by their fields' names (in any case).  A value is read
// by the column's type: numbers and decimals compare as numbers, times as
// dates ("2026-12-16", "2026-12-16 10:30:05.250"), texts byte by byte; '~'
// asks whether a text column contains the text, in any case.  A null or
// undefined field passes no comparison.  Evaluating touches only the row's
// bytes: no text is made for a number, a decimal or a time.
#pragma once

#include "filtertokens.h"
#include "sortedlist/fieldextractor.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace glintor {

class TRowFilter {
public:
    // Throws TFilterError for a wrong expression or a value that does not
    // fit its column.  `dataSize` is where a row block's null flags start.
    static TRowFilter Compile(std::string_view text, const std::vector<TFieldExtractor> &fields,
                              uint32_t dataSize);

    bool Matches(const uint8_t *row) const { return eval(root_, row); }
    const std::string &Text() const { return text_; }

    // How a column's value is read and compared (public for the parser).
    enum class Kind : uint8_t { Signed, Unsigned, Real, Decimal, Time, Text, Other };
    enum class Op : uint8_t { Eq, Ne, Lt, Le, Gt, Ge, Contains };
    struct Comparison {
        Kind kind;
        Op op;
        uint32_t width;
        uint32_t offset;
        uint32_t size;
        uint32_t flag;       // null-flag byte of the field, after the data
        long double number;  // numbers and decimals
        uint64_t time;       // yyyyMMddhhmmssSSS
        std::string text;    // texts; lower case for Contains
        uint32_t column;     // Other: the field whose cell text compares
    };
    struct Node {
        enum class Type : uint8_t { And, Or, Not, Compare } type;
        int32_t left;  // a Comparison's index for Compare
        int32_t right;
    };

private:
    friend class TFilterParser;
    bool eval(int32_t node, const uint8_t *row) const;
    bool compare(const Comparison &c, const uint8_t *row) const;

    std::string text_;
    std::vector<Node> nodes_;
    std::vector<Comparison> comparisons_;
    std::vector<TFieldExtractor> fields_;
    uint32_t dataSize_ = 0;
    int32_t root_ = -1;
};

} // namespace glintor
