// What a message's descriptor says about the table that shows it: the
// fields in order, the row size, the key of the message's first index, the
// revision and action fields, and the hints.  Made at every open of a
// stream; the record list and the table window are set up from it.
#pragma once

#include "sortedlist/fieldextractor.h"
#include "sortedlist/primarykey.h"

#include <morva.h>

#include <optional>
#include <string>
#include <vector>

namespace glintor {

struct TTableLayout {
    std::string Name;
    std::vector<TFieldExtractor> Fields;
    uint32_t DataSize = 0;
    // Offset of the "replAct" field; -1 when the message has none.
    int32_t ActOffset = -1;
    // The first index's fields; absent when the message has no index or its
    // first index has no fields, so rows keep their arrival order.
    std::optional<std::vector<TKeyField>> Key;
    // The "replRev" field, by which deleted rows are cleared.
    std::optional<TKeyField> Revision;
    std::string Hints;
};

TTableLayout LayoutOf(const mv_message_desc_t &message);

} // namespace glintor
