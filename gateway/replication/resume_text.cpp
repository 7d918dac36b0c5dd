#include "replication/resume_text.h"

#include <array>

namespace morva {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotBase64 = -1;

constexpr std::array<int8_t, 256> decodingTable()
{
    std::array<int8_t, 256> table{};
    table.fill(kNotBase64);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecoding = decodingTable();

} // namespace

std::string encodeResumeText(const uint8_t *data, size_t size)
{
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < size)
            group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size)
            group |= data[i + 2];
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += i + 1 < size ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text += i + 2 < size ? kAlphabet[group & 0x3F] : '=';
    }
    return text;
}

bool decodeResumeText(const std::string &text, std::vector<uint8_t> &out)
{
    size_t length = text.size();
    if (length % 4 != 0)
        return false;
    size_t padding = 0;
    if (length != 0 && text[length - 1] == '=')
        padding = text[length - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> bytes;
    bytes.reserve(length / 4 * 3);
    for (size_t i = 0; i < length; i += 4) {
        bool last = i + 4 == length;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            bool padPlace = last && k >= 4 - padding;
            if (padPlace) {
                group <<= 6;
                continue;
            }
            if (kDecoding[c] == kNotBase64)
                return false;
            group = (group << 6) | static_cast<uint32_t>(kDecoding[c]);
        }
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (!last || padding < 2)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (!last || padding < 1)
            bytes.push_back(static_cast<uint8_t>(group));
    }
    out = std::move(bytes);
    return true;
}

} // namespace morva
