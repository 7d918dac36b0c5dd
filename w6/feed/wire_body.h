// Message bodies of the order service in the two forms clients send: the
// packed field-by-field form ("w6binfmt") and the record's data area as it
// is ("raw").  Everything read is bounds-checked: a body may come from anyone.
#pragma once

#include <cstdint>
#include <vector>

#include "scheme/scheme_model.h"

namespace w6::feed {

enum class BodyForm { Packed, Raw };

// Fills `data` (the table's record layout) from a body.  A packed body must
// hold exactly the fields; a raw body is the data area, rounded up to 4.
// False for a body that is neither.
bool decodeBody(const SchemeTable &table, const uint8_t *body, size_t size, std::vector<uint8_t> &data,
                BodyForm &form);

// The body of `data` in the given form.
std::vector<uint8_t> encodeBody(const SchemeTable &table, const std::vector<uint8_t> &data, BodyForm form);

} // namespace w6::feed
