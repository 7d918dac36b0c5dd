// The library's own connection behind a public connection record.
#pragma once

#include "connection/w6_connection.h"
#include "core/class_log.h"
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

// The connection an object's init was given, when it is one of the
// library's: false, with "init: unsupported conn type was input." logged,
// for another record, and for none unless `mayBeNone`.
inline bool takeInitConnection(const ClassLog &log, mv_conn_t *connection, bool mayBeNone, W6Connection *&out)
{
    out = libraryConnection(connection);
    if (out != nullptr || (mayBeNone && connection == nullptr))
        return true;
    log.logError("init: unsupported conn type was input.");
    return false;
}

} // namespace morva
