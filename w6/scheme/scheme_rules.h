// What a valid scheme is made of, checked in one place for the text reader,
// the structure reader and the text writer.  Each check returns W6ERR_OK or
// a code, with the reason in `why`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scheme/scheme_model.h"

namespace w6 {

// Longest name: the platform's info records hold names in 64 bytes.
inline constexpr size_t kMaxNameLength = 63;

// A scheme, table, field, index or custom-field name: 1 to 63 bytes, no
// white space or control characters, none of , = [ ] : | ; #.
bool isValidName(std::string_view name);
// ASCII comparison without regard to case (the index marks UNIQUE, desc).
bool equalsNoCase(std::string_view a, std::string_view b);
// A value (custom field or default): no control characters, no white space
// at either end, so that the text form carries it unchanged.
bool isValidValue(std::string_view value);

// The field itself (name, default value against the type); not duplicates.
uint32_t checkField(const SchemeField &field, std::string &why);
// A field against the fields before it (duplicate names).
uint32_t checkNewField(const SchemeTable &table, const SchemeField &field, std::string &why);
// An index against its table's fields and the indexes before it.
uint32_t checkNewIndex(const SchemeTable &table, const SchemeIndex &index, std::string &why);
// A custom field against the table's other custom fields.
uint32_t checkNewCustom(const SchemeTable &table, std::string_view key, std::string_view value, std::string &why);

// Largest record a table may describe.
inline constexpr uint64_t kMaxRecordSize = 64u << 20;
// The table's record, laid out, stays within kMaxRecordSize.
uint32_t checkRecordSize(const SchemeTable &table, std::string &why);

// Checks a whole model as the text reader would (names, types, duplicates,
// indexes, default values); W6ERR_OK or a code, `why` naming the table.
uint32_t validateScheme(const Scheme &scheme, std::string &why);

} // namespace w6
