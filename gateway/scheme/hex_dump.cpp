#include "hex_dump.h"

namespace morva {

namespace {

constexpr size_t kRowBytes = 16;

char shownCharacter(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0xFE ? static_cast<char>(byte) : '.';
}

} // namespace

void appendHexDump(std::string &out, const unsigned char *data, size_t size)
{
    static const char hex[] = "0123456789ABCDEF";
    out.reserve(out.size() + size * 4 + size / kRowBytes * 3 + 16);
    out += "\ndata [\t";
    for (size_t i = 0; i < size; ++i) {
        // A row's character column is written when the next row starts, so
        // the last row never gets one.
        if (i % kRowBytes == 0) {
            if (i > 0) {
                out += '\t';
                for (size_t j = i - kRowBytes; j < i; ++j)
                    out += shownCharacter(data[j]);
            }
            out += "\n\t";
        }
        out += hex[data[i] >> 4];
        out += hex[data[i] & 0x0F];
        out += ' ';
    }
    out += ']';
}

} // namespace morva
