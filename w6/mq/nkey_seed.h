// Nkey seeds: the text form of an ed25519 key that a router admits by its
// public key.  The client library signs with a seed file but wants the
// public key named beside it, which is derived here.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace w6::mq {

using NkeyBytes = std::array<uint8_t, 32>;

// The user public key ("U...", 56 characters) of the first user seed
// ("SU...") in the file at `path`.  False when the file cannot be read or
// holds no well-formed user seed (bad base32, bad checksum, other kind).
bool nkeyPublicFromSeedFile(const std::string &path, std::string &publicKey);

// The public key of a user seed text; false when it is not one.
bool nkeyPublicFromSeed(const std::string &seed, std::string &publicKey);

// The seed text of 32 raw private-key bytes, as a router's tooling writes it.
std::string nkeyUserSeed(const NkeyBytes &raw);

} // namespace w6::mq
