// The password of the router login.  It is read once at start, from
// --password-file or MORVA_PASSWORD (never from the command line, where any
// process list shows it), kept here, and reaches the library only as an open
// setting of the connection: never in an address, a window, a log line, a
// history or a session file.
#pragma once

#include <string>

namespace glintor {

// Reads the password as the command-line tool does; false, with the reason,
// for a password file that cannot be used.
bool LoadLoginPassword(const std::string &passwordFile, std::string &error);
void SetLoginPassword(std::string password);

// The open settings that carry the password ("PASSWORD=...;"), empty
// without one.  Throws std::invalid_argument for a password that a settings
// string cannot carry.
std::string LoginSettings();

} // namespace glintor
