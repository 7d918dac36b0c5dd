// The code a library operation returns for a platform failure.  A failure
// whose cause the client must tell apart (an unreachable router, a refused
// login, a router that wants TLS, a denied permission, an unknown stream,
// nobody serving, no leader) keeps its platform code, whose text
// mv_err_getstr() gives; a time-out, a wrong argument or state become the
// library's own codes; anything else is MV_ERR_INTERNAL.  The table is in
// morva.h ("Errors by cause").
#pragma once

#include <cstdint>

namespace morva {

uint32_t libraryCodeOf(uint32_t platformCode);

} // namespace morva
