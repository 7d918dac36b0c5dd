// Secrets of a connection: the user name and password the operator gives
// without putting the password on the command line, and URLs made fit to
// print.
#pragma once

#include <string>

#include "connect_secrets.h"

namespace morva::cli {

using common::maskedUrl;

// The connect settings that carry the user name and the password: `user=` and
// `PASSWORD=` items for mv_conn_open, quoted where a value holds ';'.  The
// password comes from `passwordFile` when one is named, else from
// MORVA_PASSWORD; empty when there is neither user nor password.
std::string credentialSettings(const std::string &user, const std::string &passwordFile);

} // namespace morva::cli
