// Composing, confirming and posting one message of a service's table.
#pragma once

#include <cstdint>

namespace glintor {

class TGuiPublisher;
class TTableForm;

// Asks the publisher for a new message of the table's name, lets the user
// edit it (prefilled from `row`, a row block of the table, when given),
// optionally shows its dump, enters it into the table as a row and posts it
// asking for a reply.  Timer ticks run while the dialogs are open: when the
// table window or the publisher is freed meanwhile, the send is abandoned.
// Throws CodecError when a prefill value holds no valid date.
void SendRecord(TTableForm &table, TGuiPublisher *publisher, const uint8_t *row);

} // namespace glintor
