// What the router's stream service said, read from its JSON answers where
// the client library has no call of its own for the question.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace w6::mq {

// True for an account-information answer without an error: the stream
// service is up for this account.
bool streamServiceAnswered(std::string_view answer);

// The sequence of the message in an answer of the stream's message-get
// request; nothing for an error answer (no such message) or one that is
// not a message.
std::optional<uint64_t> messageSequence(std::string_view answer);

} // namespace w6::mq
