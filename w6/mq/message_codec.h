// Platform messages on the wire: named fields travel as NATS headers, the
// body as the payload.
//
// A header value carries the field's kind in front: "s:" text, "u:" unsigned
// 32-bit decimal, "i:" signed 32-bit decimal, "b:" base64 bytes.  A text with
// a line break or another control character goes as bytes, since header
// values are single lines.  "W6_To" is the address (the subject) and is not
// sent as a header.
#pragma once

#include <cstdint>
#include <string>

#include <nats/nats.h>

#include "base64.h"
#include "msg/message.h"

namespace w6::mq {

inline constexpr const char *kFieldTo = "W6_To";
inline constexpr const char *kFieldCategory = "W6_Category";
inline constexpr const char *kFieldType = "W6_Type";
inline constexpr const char *kFieldRedirect = "W6_Redirect_Address";

// Builds the NATS message for `message` to `subject` (reply may be null).
// W6ERR_INVALID_ARGUMENT for a field name that cannot be a header name.
uint32_t encodeMessage(const Message &message, const char *subject, const char *reply, natsMsg **out);

// Copies the fields of the headers of `nats` into `message`.  Headers whose
// value does not decode (unknown kind, bad number, bad base64) are skipped:
// a peer can send anything, and one bad header must not cost the rest.
void decodeFields(natsMsg *nats, Message &message);

// Base64 (RFC 4648, with padding) for binary fields.
using morva::common::decodeBase64;
using morva::common::encodeBase64;

} // namespace w6::mq
