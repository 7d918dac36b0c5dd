/*
 * Turns a typed filter expression into a small tree and tests raw table rows against it. Compile
 * runs Tokenize, then TFilterParser checks names, signs and values while it fills the filter's
 * node and comparison lists, and last the comparisons that do not fit the row are disabled. Later
 * eval walks the tree and compare reads one field. Mistakes in the text surface as TFilterError
 * while compiling, so testing a row parses none of it again. A row must be dataSize_ bytes of
 * fields followed directly by the null flags.
 */
#include "rowfilter.h"

#include "codecs/fieldcodecs.h"
#include "params/paramstrings.h"
#include "sortedlist/fieldvalues.h"

#include <morva.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace glintor {
namespace {

using Kind = TRowFilter::Kind;
using Op = TRowFilter::Op;

// Maps a field type to the way its values are compared: "i4" gives Signed with width 4, while "i3"
// has no known width and falls back to Other, which compares the cell's text.
Kind kindOf(const std::string &type, uint32_t &width)
{
    width = 0;
    if (type.empty())
        return Kind::Other;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
    const std::string rest = type.substr(1);
    switch (letter) {
    case 'i':
    case 'u':
        width = rest == "1" ? 1 : rest == "2" ? 2 : rest == "4" ? 4 : rest == "8" ? 8 : 0;
        return width == 0 ? Kind::Other : letter == 'i' ? Kind::Signed : Kind::Unsigned;
    case 'f':
        width = 8;
        return rest.empty() ? Kind::Real : Kind::Other;
    case 'd':
    case 's': return Kind::Decimal;
    case 't': return Kind::Time;
    case 'c': return Kind::Text;
    default: return Kind::Other;
    }
}

long double decimalValue(const uint8_t *value)
{
    // Powers of ten from 0 to 63, built on the first call and shared by later ones. A scale beyond
    // the table gives 0 below instead of reading past it.
    static const auto powers = [] {
        std::vector<long double> p(64, 1.0L);
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * 10.0L;
        return p;
    }();
    int64_t mantissa = 0;
    int8_t scale = 0;
    if (mv_bcd_get(value, &mantissa, &scale) != MV_ERR_OK)
        return 0.0L;
    const auto m = static_cast<long double>(mantissa);
    const auto s = static_cast<size_t>(scale < 0 ? -scale : scale);
    if (s >= powers.size())
        return 0.0L;
    // Mantissa 12345 with scale 2 is 123.45; with scale -2 it is 1234500.
    return scale >= 0 ? m / powers[s] : m * powers[s];
}

template <typename T>
bool holds(Op op, T a, T b)
{
    // Contains only completes the switch: compare handles '~' before it comes here.
    switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Le: return a <= b;
    case Op::Gt: return a > b;
    case Op::Ge: return a >= b;
    case Op::Contains: return false;
    }
    return false;
}

bool containsFolded(std::string_view haystack, const std::string &needle)
{
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                [](char a, char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) == b;
                                });
    // The needle must already be in lower case, since only the haystack is folded here. An empty
    // needle in an empty haystack makes the search return the end, so that match needs its own
    // test.
    return it != haystack.end() || needle.empty();
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "2026-12-16", with " hh:mm", ":ss" and ".fff" optional (a 'T' may stand
// for the space), as the yyyyMMddhhmmssSSS number TimeToNumber gives.
bool parseTime(const std::string &text, uint64_t &out)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
    int used = 0;
    // "%n" stores how many characters were read but does not add to the result, so three is the
    // full count. The optional parts continue from there.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3)
        return false;
    const char *rest = text.c_str() + used;
    if (*rest == ' ' || *rest == 'T') {
        int more = 0;
        if (std::sscanf(rest + 1, "%2d:%2d%n", &hour, &minute, &more) != 2)
            return false;
        rest += 1 + more;
        if (*rest == ':') {
            if (std::sscanf(rest + 1, "%2d%n", &second, &more) != 1)
                return false;
            rest += 1 + more;
            if (*rest == '.') {
                if (std::sscanf(rest + 1, "%3d%n", &milli, &more) != 1)
                    return false;
                rest += 1 + more;
            }
        }
    }
    // Anything left over behind the last part read, as in "2026-12-16x", refuses the whole text.
    // Parts not given stay 0, so a date alone means midnight: "= 2026-12-16" finds that moment,
    // ">= 2026-12-16" everything from it on.
    if (*rest != '\0' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 59 || year < 1)
        return false;
    out = DateTimeNumber({year, month, day, hour, minute, second, milli});
    return true;
}

bool parseNumber(const std::string &text, long double &out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    out = std::strtold(text.c_str(), &end);
    // The whole text must be used up: in "2026-12-16" the conversion stops at the first '-', so a
    // date is refused for a number column.
    return end == text.c_str() + text.size();
}

Op opOf(const std::string &sign)
{
    if (sign == "=") return Op::Eq;
    if (sign == "!=") return Op::Ne;
    if (sign == "<") return Op::Lt;
    if (sign == "<=") return Op::Le;
    if (sign == ">") return Op::Gt;
    if (sign == ">=") return Op::Ge;
    // The tokenizer makes no other comparison signs, so what remains is '~'.
    return Op::Contains;
}

} // namespace

// Recursive descent: or binds loosest, then and, then not.
class TFilterParser {
public:
    TFilterParser(TRowFilter &filter, std::vector<TFilterToken> tokens)
        : filter_(filter), tokens_(std::move(tokens))
    {
    }

    int32_t Parse()
    {
        // Tested apart so that an empty expression gets its own message instead of the one for a
        // missing condition.
        if (peek().Kind == TTokenKind::End)
            throw TFilterError(0, "the expression is empty");
        const int32_t root = parseOr();
        if (peek().Kind != TTokenKind::End)
            throw TFilterError(peek().Position, "unexpected '" + peek().Value + "' after a complete condition");
        return root;
    }

private:
    const TFilterToken &peek() const { return tokens_[at_]; }
    // Moving on needs no bounds check: the parser throws when it takes End where something else is
    // needed, so `at_` never passes it.
    const TFilterToken &take() { return tokens_[at_++]; }

    int32_t add(TRowFilter::Node node)
    {
        // Nodes refer to each other by index because the vector may move them as it grows.
        // Children are added before their parent, which puts the root last.
        filter_.nodes_.push_back(node);
        return static_cast<int32_t>(filter_.nodes_.size() - 1);
    }

    int32_t parseOr()
    {
        int32_t left = parseAnd();
        // The loop groups from the left and parseAnd takes the tighter part first: "a = 1 or b = 2
        // and c = 3" becomes Or(a, And(b, c)).
        while (peek().Kind == TTokenKind::Or) {
            take();
            left = add({TRowFilter::Node::Type::Or, left, parseAnd()});
        }
        return left;
    }

    int32_t parseAnd()
    {
        int32_t left = parseNot();
        while (peek().Kind == TTokenKind::And) {
            take();
            left = add({TRowFilter::Node::Type::And, left, parseNot()});
        }
        return left;
    }

    int32_t parseNot()
    {
        if (peek().Kind == TTokenKind::Not) {
            take();
            // Calling itself allows "not not", and taking just one condition makes "not a = 1 and
            // b = 2" mean (not a = 1) and b = 2.
            return add({TRowFilter::Node::Type::Not, parseNot(), -1});
        }
        if (peek().Kind == TTokenKind::Open) {
            // Kept for the message: when the text simply ends, the error points at this
            // parenthesis; otherwise it points at the token found in place of ')'.
            const TFilterToken &open = take();
            const int32_t inner = parseOr();
            if (peek().Kind != TTokenKind::Close)
                throw TFilterError(peek().Kind == TTokenKind::End ? open.Position : peek().Position,
                                   "'(' has no matching ')'");
            take();
            return inner;
        }
        return parseComparison();
    }

    int32_t parseComparison()
    {
        const TFilterToken &name = take();
        if (name.Kind != TTokenKind::Name)
            throw TFilterError(name.Position, name.Kind == TTokenKind::End
                                                  ? std::string("a condition is missing at the end")
                                                  : "expected a column name, not '" + name.Value + "'");
        const std::vector<TFieldExtractor> &fields = filter_.fields_;
        // Letter case is ignored, and of two columns whose names differ only in case the first one
        // is taken.
        const auto column = std::find_if(fields.begin(), fields.end(),
                                         [&](const TFieldExtractor &f) { return SameText(f.Name, name.Value); });
        if (column == fields.end())
            throw TFilterError(name.Position, "unknown column '" + name.Value + "'");
        const TFilterToken &sign = take();
        if (sign.Kind != TTokenKind::Compare)
            throw TFilterError(sign.Position, "expected = != < <= > >= or ~ after '" + name.Value + "'");
        const TFilterToken &value = take();
        if (value.Kind != TTokenKind::Number && value.Kind != TTokenKind::Text)
            throw TFilterError(value.Position, "expected a number, a date or a quoted text after '" + sign.Value + "'");
        TRowFilter::Comparison c{};
        c.kind = kindOf(column->FieldType, c.width);
        c.op = opOf(sign.Value);
        c.offset = column->Offset;
        c.size = column->Size;
        // `flag` is the place of the field's null flag behind the row data, while `column` is its
        // position in the filter's own field list.
        c.flag = column->Index;
        c.column = static_cast<uint32_t>(column - fields.begin());
        const std::string what = column->Name + " (" + column->FieldType + ")";
        if (c.op == Op::Contains) {
            if (c.kind != Kind::Text && c.kind != Kind::Other)
                throw TFilterError(sign.Position, "'~' looks into texts; " + what + " is not a text column");
            // Folded once here because containsFolded relies on it for every row.
            c.text = lower(value.Value);
        } else {
            switch (c.kind) {
            case Kind::Signed:
            case Kind::Unsigned:
            case Kind::Real:
            case Kind::Decimal:
                if (!parseNumber(value.Value, c.number))
                    throw TFilterError(value.Position, "'" + value.Value + "' is not a number, as " + what + " needs");
                break;
            case Kind::Time:
                if (!parseTime(value.Value, c.time))
                    throw TFilterError(value.Position,
                                       "'" + value.Value + "' is not a date such as 2026-12-16 or \"2026-12-16 10:30:05\", as " +
                                           what + " needs");
                break;
            case Kind::Text:
            // These values stay text and are compared character by character, so for such a column
            // "10" is less than "9".
            case Kind::Other: c.text = value.Value; break;
            }
        }
        filter_.comparisons_.push_back(std::move(c));
        // For a Compare node the left index points into the comparison list, not to another node.
        return add({TRowFilter::Node::Type::Compare, static_cast<int32_t>(filter_.comparisons_.size() - 1), -1});
    }

    TRowFilter &filter_;
    std::vector<TFilterToken> tokens_;
    size_t at_ = 0;
};

TRowFilter TRowFilter::Compile(std::string_view text, const std::vector<TFieldExtractor> &fields, uint32_t dataSize)
{
    TRowFilter filter;
    filter.text_ = std::string(text);
    // The fields must be in place before parsing, as the parser looks column names up in this
    // copy.
    filter.fields_ = fields;
    filter.dataSize_ = dataSize;
    // A field that lies outside the row never matches rather than being read
    // past the block.
    filter.root_ = TFilterParser(filter, Tokenize(text)).Parse();
    // With 20 bytes of data, a field of size 8 at offset 16 would end at 24 and is disabled.
    // UINT32_MAX as the column is the mark that compare tests before it touches the row.
    for (Comparison &c : filter.comparisons_)
        if (static_cast<size_t>(c.offset) + c.size > dataSize || c.flag >= fields.size() || c.width > c.size)
            c.kind = Kind::Other, c.column = UINT32_MAX;
    return filter;
}

bool TRowFilter::eval(int32_t index, const uint8_t *row) const
{
    const Node &node = nodes_[static_cast<size_t>(index)];
    switch (node.type) {
    case Node::Type::And: return eval(node.left, row) && eval(node.right, row);
    case Node::Type::Or: return eval(node.left, row) || eval(node.right, row);
    // A null or disabled field makes its comparison false, and "not" turns that into true: "not
    // price = 5" keeps rows without a price, while "price != 5" drops them.
    case Node::Type::Not: return !eval(node.left, row);
    case Node::Type::Compare: return compare(comparisons_[static_cast<size_t>(node.left)], row);
    }
    return false;
}

bool TRowFilter::compare(const Comparison &c, const uint8_t *row) const
{
    // The column test must come first, because a disabled comparison may hold a flag index outside
    // the flags.
    if (c.column == UINT32_MAX || row[dataSize_ + c.flag] != nfValue)
        return false;
    const uint8_t *value = row + c.offset;
    switch (c.kind) {
    // Whole numbers are compared as long double too, so a limit such as 2.5 works on an integer
    // column.
    case Kind::Signed: return holds(c.op, static_cast<long double>(LoadSigned(value, c.width)), c.number);
    case Kind::Unsigned: return holds(c.op, static_cast<long double>(LoadUnsigned(value, c.width)), c.number);
    case Kind::Real: {
        double v;
        // Copied rather than read through a cast pointer, since the offset may not be aligned for
        // a double.
        std::memcpy(&v, value, sizeof v);
        return holds(c.op, static_cast<long double>(v), c.number);
    }
    case Kind::Decimal: return holds(c.op, decimalValue(value), c.number);
    // Both sides are numbers with the year in the highest digits, so comparing them as integers
    // follows the order of time.
    case Kind::Time: return holds(c.op, TimeToNumber(value), c.time);
    case Kind::Text: {
        const auto *chars = reinterpret_cast<const char *>(value);
        // A value that fills its field may have no closing zero, so the length is capped at the
        // field's size.
        const std::string_view text(chars, strnlen(chars, c.size));
        // compare gives a number below, equal to or above 0, and testing it against 0 serves all
        // six signs: "abc" against "abd" is negative, so '<' holds. Unlike '~', these signs tell
        // upper from lower case.
        return c.op == Op::Contains ? containsFolded(text, c.text) : holds(c.op, text.compare(c.text), 0);
    }
    case Kind::Other: {
        // A field with no comparison of its own is judged by the text GetCellText makes of it,
        // built anew for each row tested.
        const std::string text = fields_[c.column].GetCellText(row, row + dataSize_);
        return c.op == Op::Contains ? containsFolded(text, c.text) : holds(c.op, std::string_view(text).compare(c.text), 0);
    }
    }
    return false;
}

} // namespace glintor
