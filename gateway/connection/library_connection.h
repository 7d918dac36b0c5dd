// The library's own connection behind a public connection record.
#pragma once

#include "connection/w6_connection.h"
#include "morva.h"

namespace morva {

// Null for a record that is no "w6tcp" or "w6lrpcq" connection of the
// library (another kind, or a client's own implementation of the record).
inline W6Connection *libraryConnection(mv_conn_t *connection)
{
    if (connection == nullptr || (connection->kind != MV_CONN_KIND_W6TCP && connection->kind != MV_CONN_KIND_W6LRPCQ))
        return nullptr;
    return dynamic_cast<W6Connection *>(connection);
}

} // namespace morva
