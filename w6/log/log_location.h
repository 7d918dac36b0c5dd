// Where a platform log writes its lines.
#pragma once

#include <string>

namespace w6 {

class IniFile;

// A log name becomes part of a file name, so it is limited to letters,
// digits, '.', '_' and '-', does not start with '.', and has at most 200
// characters.  Nothing else can turn a name into a path elsewhere.
bool isValidLogName(const std::string &name);

// $W6_LOG_DIR, else $XDG_STATE_HOME/w6, else $HOME/.local/state/w6, else
// the current directory.  Ends with '/' unless empty.
std::string defaultLogDirectory();

// The "file" key of the process ini section named after the log (relative
// to the ini file's directory), else "<default directory><name>.log".
std::string logFilePath(const std::string &name, const IniFile *processIni);

} // namespace w6
