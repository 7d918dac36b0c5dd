// Scheme texts: the ini form of schemes, from a file, from text in memory
// (schemes kept in the router arrive as text) and back.
//
//   [dbscheme:DEMO_TRADES]
//   table=orders
//   [table:DEMO_TRADES:orders]
//   field=replID,i8
//   field=price,d16.5,0
//   index=IDX_ID,UNIQUE,replID
//   msgid=100
//
// "field=name,type[,default]"; "index=name[,UNIQUE],field[,desc],..."; any
// other key of a table section is a custom field; "lifenum=<n>" in the
// dbscheme section carries the life number.  Lines starting with ";" or "#"
// are comments.  White space around keys, values and list items is dropped.
//
// A text is taken whole or refused whole: every section of it is checked,
// also those of other schemes, and a fault anywhere gives a code and a text
// naming the line (see lastSchemeError()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scheme/scheme_model.h"
#include "w6sys.h"

namespace w6 {

// Reads scheme `name` from an ini text.  Codes: W6ERR_SCHEME_BAD_FORMAT,
// W6ERR_SCHEME_BAD_TYPE, W6ERR_SCHEME_DUP_FIELD, W6ERR_SCHEME_BAD_INDEX,
// W6ERR_SCHEME_BAD_VALUE, W6ERR_SCHEME_NO_TABLE (a listed table without its
// section), W6ERR_SCHEME_NOT_FOUND (no such scheme in the text).
uint32_t schemeFromText(std::string_view text, std::string_view name, Scheme &scheme);

// The same from a file; W6ERR_SCHEME_FILE when it cannot be read.
uint32_t schemeFromFile(const std::string &path, std::string_view name, Scheme &scheme);

// The same from the sections of W6SchemeCreateSchemeFromStruct; the error
// text names the section and pair.  A null or empty `name` takes the only
// dbscheme section of the structure.
uint32_t schemeFromStruct(const W6SchemeSection *sections, const char *name, Scheme &scheme);

// The ini text of a scheme; schemeFromText of that text gives back an equal
// model.  W6ERR_SCHEME_BAD_FORMAT (text undefined) when the model holds
// something the text form cannot carry (a name with a separator, a value
// with a line break or outer white space, ...), with the reason in
// lastSchemeError().
uint32_t schemeToText(const Scheme &scheme, std::string &text);

} // namespace w6
