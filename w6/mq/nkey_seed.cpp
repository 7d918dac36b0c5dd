/*
 * Converts between raw ed25519 user keys and their base32 text, and derives the public key text
 * from a seed. Both directions share one layout: prefix bits, 32 key bytes, then a CRC-16 with its
 * low byte first. Reading a file splits it into words and hands each candidate to the seed parser,
 * which checks length, alphabet, checksum and kind before OpenSSL sees the key bytes.
 */
#include "mq/nkey_seed.h"

#include <fstream>
#include <memory>
#include <vector>

#include <openssl/evp.h>

namespace w6::mq {
namespace {

constexpr char kBase32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// The shift puts the value in the top five bits of the byte, which form the first base32
// character: index 18 of the alphabet is 'S'.
constexpr uint8_t kPrefixSeed = 18 << 3; // 'S'
constexpr uint8_t kPrefixUser = 20 << 3; // 'U'
// 36 bytes are 288 bits: 57 full groups of five and 3 bits over, hence 58 characters.
constexpr size_t kSeedTextSize = 58;     // 2 prefix bytes, 32 key bytes, 2 checksum bytes

// CRC-16 with polynomial 0x1021 and start 0, the checksum of the key texts.
uint16_t crc16(const uint8_t *data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

std::string base32(const std::vector<uint8_t> &bytes)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        // Old bits may run off the top of the buffer, as only the lowest `bits` of it, at most 12,
        // are still to be written.
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    // The last group is filled with zero bits on the right, and no '=' padding is added.
    if (bits > 0)
        out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

bool unbase32(const std::string &text, std::vector<uint8_t> &out)
{
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const char *at = c == '\0' ? nullptr : std::char_traits<char>::find(kBase32, 32, c);
        if (at == nullptr)
            return false;
        buffer = (buffer << 5) | static_cast<uint32_t>(at - kBase32);
        bits += 5;
        // At most 7 bits wait before a character adds 5, so one character completes at most one
        // byte. A 58-character seed has 290 bits: 36 bytes, and 2 bits that are dropped.
        if (bits >= 8) {
            out.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    return true;
}

std::vector<uint8_t> withChecksum(std::vector<uint8_t> bytes)
{
    uint16_t crc = crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<uint8_t>(crc & 0xff));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

struct PkeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

} // namespace

std::string nkeyUserSeed(const NkeyBytes &raw)
{
    // The user kind straddles two bytes after the five seed bits: 144 | 5 = 149, then 0. In base32
    // that reads "SU".
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(kPrefixSeed | (kPrefixUser >> 5)),
                                  static_cast<uint8_t>((kPrefixUser & 31) << 3)};
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return base32(withChecksum(std::move(bytes)));
}

bool nkeyPublicFromSeed(const std::string &seed, std::string &publicKey)
{
    std::vector<uint8_t> bytes;
    if (seed.size() != kSeedTextSize || !unbase32(seed, bytes) || bytes.size() != 36)
        return false;
    uint16_t crc = static_cast<uint16_t>(bytes[34] | (bytes[35] << 8));
    if (crc16(bytes.data(), 34) != crc)
        return false;
    // Undoes the split made in nkeyUserSeed: (149 & 7) << 5 gives 160, which is kPrefixUser.
    uint8_t kind = static_cast<uint8_t>(((bytes[0] & 7) << 5) | ((bytes[1] & 0xf8) >> 3));
    if ((bytes[0] & 0xf8) != kPrefixSeed || kind != kPrefixUser)
        return false;
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes.data() + 2, 32));
    std::vector<uint8_t> raw(32);
    size_t size = raw.size();
    bool derived = key && EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &size) == 1 && size == 32;
    // The private bytes do not outlive the call.
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!derived)
        return false;
    // A public key has one prefix byte, so 1 + 32 + 2 = 35 bytes make exactly 56 characters.
    raw.insert(raw.begin(), kPrefixUser);
    publicKey = base32(withChecksum(std::move(raw)));
    return true;
}

bool nkeyPublicFromSeedFile(const std::string &path, std::string &publicKey)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // A seed file may be a bare seed or a credentials-style text with
    // banners around it: the first word that reads as a user seed counts.
    // Files are small; a huge one is no seed file.
    std::string word;
    for (size_t read = 0; read < (1u << 16) && in >> word; read += word.size() + 1) {
        // The cheap tests spare most words the decoding. A word that fails the full check does not
        // end the search.
        if (word.size() == kSeedTextSize && word.compare(0, 2, "SU") == 0 && nkeyPublicFromSeed(word, publicKey)) {
            std::fill(word.begin(), word.end(), '\0');
            return true;
        }
    }
    std::fill(word.begin(), word.end(), '\0');
    return false;
}

} // namespace w6::mq
