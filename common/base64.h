// Base64 with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morva::common {

namespace base64_detail {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr int8_t kNotBase64 = -1;

constexpr std::array<int8_t, 256> decodingTable()
{
    std::array<int8_t, 256> table{};
    table.fill(kNotBase64);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

inline constexpr std::array<int8_t, 256> kDecoding = decodingTable();

} // namespace base64_detail

// (size + 2) / 3 * 4 characters.
inline std::string encodeBase64(const uint8_t *data, size_t size)
{
    using base64_detail::kAlphabet;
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

// False for a text whose length is no multiple of 4, or that holds a
// character outside the alphabet, or padding anywhere but in the last two
// places.  `out` is only written on success.
inline bool decodeBase64(std::string_view text, std::vector<uint8_t> &out)
{
    using base64_detail::kDecoding;
    using base64_detail::kNotBase64;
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
            auto c = static_cast<unsigned char>(text[i + k]);
            if (last && k >= 4 - padding) {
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

} // namespace morva::common
