// History files: the parameter strings used before, most recent first, one
// per line, in a text file of the current directory.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace glintor {

// Raised when a history file cannot be written; the text names the file and
// the system's reason.
class HistoryWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines of the file (a carriage return, a line feed or both end a line); an
// empty list when the file does not exist or cannot be read.
std::vector<std::string> LoadHistoryFile(const std::string &path);

// Moves `entry` (found ignoring case, or new) to the top of `lines`; an
// entry found elsewhere is replaced, so the new letter case wins.  Returns
// false for an empty entry, which never enters a history.
bool PromoteHistoryEntry(std::vector<std::string> &lines, const std::string &entry);

// Takes `entry` (found ignoring case) out of `lines`; false when it was not
// there.
bool RemoveHistoryEntry(std::vector<std::string> &lines, const std::string &entry);

// Records in the file whether `entry` worked: one that worked goes to the
// top, one that failed below every other entry, so the strings that work
// are offered first.  An entry not in the file is left out.  Throws
// HistoryWriteError.
void MarkHistoryEntry(const std::string &path, const std::string &entry, bool worked);

// Writes the lines, each ended by CR LF, replacing the file.  The new text
// goes to a temporary file first and replaces the old one only when it is
// complete, so a full disk never leaves a truncated history behind.
// Throws HistoryWriteError.
void SaveHistoryFile(const std::string &path, const std::vector<std::string> &lines);

} // namespace glintor
