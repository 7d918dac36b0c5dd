// The library's own connection behind a public connection record.
#pragma once

#include "connection/w6_connection.h"
#include "morva.h"

namespace morva {

// Null for a record that is no "w6tcp" or "w6lrpcq" connection of the
// library (another kind, or a client's own implementation of the record).
inline W6Connection *libraryConnection(mv_conn_t *connection)
{
    if (connection == nullptr || (connection->kind != 1 && connection->kind != 2))
        return nullptr;
    return dynamic_cast<W6Connection *>(connection);
}

} // namespace morva
