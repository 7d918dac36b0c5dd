// Field values of a record laid out by its scheme, as text (the library's
// own text forms) and as typed JSON values, and look-ups in a scheme.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <morva.h>

namespace morva::cli {

using Json = nlohmann::ordered_json;

// The text mv_getstr gives for the field's value in `record`; empty for a
// type without a text form.
std::optional<std::string> fieldText(const mv_field_desc_t &field, const void *record);

// The value as JSON: integers and floats as numbers, texts and times as
// strings, decimals as numbers when a double holds them exactly (at most 15
// significant digits) and as their exact text otherwise, and types without a
// text form as hexadecimal strings of their bytes.  A text that is not UTF-8
// is written as escapedText() gives it, and `escaped` (may be null) is set.
Json fieldJson(const mv_field_desc_t &field, const void *record, bool *escaped = nullptr);

// Every field of the record as a JSON object in scheme order.  `nulls` (may
// be null) has one MV_NULL_* byte per field: a null value is JSON null, an
// undefined one is left out.  `escaped` (may be null) receives the names of
// the fields whose text was escaped.
Json recordJson(const mv_message_desc_t &message, const void *record, const uint8_t *nulls, size_t numNulls,
                std::vector<std::string> *escaped = nullptr);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points beyond U+10FFFF).
bool validUtf8(std::string_view text);

// Text that JSON can carry and that gives back the bytes: every byte that is
// not part of a well-formed UTF-8 sequence becomes "\xNN" (two lowercase hex
// digits) and every backslash "\\"; well-formed sequences stay.  Reading it
// back: "\\" is a backslash, "\xNN" the byte NN.
std::string escapedText(std::string_view text);

// One line of JSON; text that is still not UTF-8 (a name rather than a
// value) has its bad bytes replaced by U+FFFD instead of failing.
std::string jsonLine(const Json &value);

std::string hexText(const void *data, size_t size);

const mv_message_desc_t *messageAt(const mv_scheme_desc_t *scheme, size_t index);
const mv_message_desc_t *messageNamed(const mv_scheme_desc_t *scheme, std::string_view name);
const mv_field_desc_t *fieldNamed(const mv_message_desc_t &message, std::string_view name);

// The record's whole dump as mv_msg_dump writes it.
std::string dumpText(const mv_msg_t &msg, const mv_scheme_desc_t *scheme);

} // namespace morva::cli
