#include "foldedfield.h"

#include "codecs/fieldcodecs.h"
#include "sortedlist/fieldextractor.h"
#include "sortedlist/fieldvalues.h"

#include <morva.h>

#include <cctype>
#include <cstring>

namespace glintor {
namespace {

// A double's bits as a number in the same order, NaN beyond infinity.
int64_t orderedReal(const uint8_t *value)
{
    int64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    return bits ^ ((bits >> 63) & INT64_MAX);
}

// Moves the unsigned range onto the signed one in the same order.
int64_t orderedUnsigned(uint64_t value)
{
    return static_cast<int64_t>(value ^ (uint64_t{1} << 63));
}

} // namespace

void TFoldedField::Set(const std::string &type, uint32_t offset, uint32_t size, int32_t flag, uint32_t dataSize,
                       bool descending)
{
    Clear();
    offset_ = offset;
    size_ = size;
    flag_ = flag;
    dataSize_ = dataSize;
    descending_ = descending;
    const char letter = type.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    const std::string digits = type.empty() ? std::string() : type.substr(1);
    const uint32_t width = digits == "1" ? 1 : digits == "2" ? 2 : digits == "4" ? 4 : digits == "8" ? 8 : 0;
    switch (letter) {
    case 'I': kind_ = width ? Kind::Signed : Kind::None; break;
    case 'U': kind_ = width ? Kind::Unsigned : Kind::None; break;
    case 'D': kind_ = Kind::Decimal; break;
    case 'T': kind_ = Kind::Time; break;
    case 'C': kind_ = Kind::Text; break;
    case 'F': kind_ = digits.empty() ? Kind::Real : Kind::None; break;
    default: break;
    }
    if (kind_ == Kind::Real)
        size_ = 8;
    else if (width != 0)
        size_ = width;
    // A field outside the row is not read.
    if (static_cast<size_t>(offset_) + size_ > dataSize_)
        kind_ = Kind::None;
}

int64_t TFoldedField::Fold(const uint8_t *row) const
{
    int64_t value = 0;
    const uint8_t *at = row + offset_;
    if (flag_ >= 0 && row[dataSize_ + static_cast<uint32_t>(flag_)] != nfValue) {
        value = INT64_MIN;
    } else {
        switch (kind_) {
        case Kind::None: break;
        case Kind::Signed: value = LoadSigned(at, size_); break;
        case Kind::Unsigned: value = orderedUnsigned(LoadUnsigned(at, size_)); break;
        case Kind::Decimal: {
            int64_t mantissa = 0;
            int8_t scale = 0;
            value = mv_bcd_get(at, &mantissa, &scale) == MV_ERR_OK ? mantissa : 0;
            break;
        }
        case Kind::Time: value = static_cast<int64_t>(TimeToNumber(at)); break;
        case Kind::Real: value = orderedReal(at); break;
        case Kind::Text: {
            // Bytes after the text's end do not count, as in the key.
            uint64_t bytes = 0;
            bool ended = false;
            for (uint32_t i = 0; i < 8; ++i) {
                const uint8_t c = ended || i >= size_ ? 0 : at[i];
                ended = ended || c == 0;
                bytes = bytes << 8 | c;
            }
            value = orderedUnsigned(bytes);
            break;
        }
        }
    }
    return descending_ ? ~value : value;
}

bool TFoldedField::Exact(int64_t value) const
{
    switch (kind_) {
    case Kind::None:
    case Kind::Text: return false;
    default:
        // A value that folds onto the nulls' number is told apart by the row.
        return flag_ < 0 || value != (descending_ ? ~INT64_MIN : INT64_MIN);
    }
}

} // namespace glintor
