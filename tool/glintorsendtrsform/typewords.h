// A field's type in words for the send window: "d16.5" is "decimal, 16
// digits, 5 after the point".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glintor {

// `size` is the field's size in bytes, which names a text's length when its
// type does not.
std::string TypeInWords(std::string_view type, uint32_t size);

} // namespace glintor
