/*
 * Anchors the parser interface with its out-of-line virtual destructor.
 */
#include "imq_format_parser.h"

namespace morva {

IMQFormatParser::~IMQFormatParser() = default;

} // namespace morva
