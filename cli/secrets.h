// Secrets of a connection: the user name and password the operator gives
// without putting the password on the command line, and URLs made fit to
// print.
#pragma once

#include <string>

namespace morva::cli {

// The URL with the value of every secret key (local_pass, PASSWORD,
// password, token, nkey_seed) and the password or token of a
// "scheme://secret@host" replaced by "*****".
std::string maskedUrl(const std::string &url);

// The first line of the file, at most a few kilobytes long.  Throws
// Failure(kExitUsage) for a file that cannot be read, is empty, holds a zero
// byte or is too long.
std::string readPasswordFile(const std::string &path);

// The connect settings that carry the user name and the password: `user=` and
// `PASSWORD=` items for mv_conn_open, quoted where a value holds ';'.  The
// password comes from `passwordFile` when one is named, else from
// MORVA_PASSWORD; empty when there is neither user nor password.
std::string credentialSettings(const std::string &user, const std::string &passwordFile);

} // namespace morva::cli
