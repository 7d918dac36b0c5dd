// The TLS and credential settings of a connect string, handed to the client
// library's own support for them.
#pragma once

#include <nats/nats.h>

#include "mq/connect_settings.h"

namespace w6::mq {

// Sets on `options` the password or token, TLS (verified against the CA
// file, or else the system's CAs), the client certificate and key, and the
// credentials file or nkey seed that `settings` name.  A file that cannot be
// read gives a status other than NATS_OK, at once rather than at connect.
natsStatus applySecurity(natsOptions *options, const ConnectSettings &settings);

} // namespace w6::mq
