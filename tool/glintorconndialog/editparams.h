// Asking the user for a parameter string, with its history file.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace glintor {

// One question: which history, which caption, whether open parameters are
// asked for too, and whether the dialog offers Cancel.
struct ParamsRequest {
    std::string HistoryFile;
    std::string Caption;
    bool WithOpenParams = false;
    bool CancelEnabled = true;
};

struct ParamsAnswer {
    std::string Params;     // empty unless the user confirmed a non-empty string
    std::string OpenParams; // empty unless asked for and confirmed
};

// Shows the dialog modally.  A confirmed non-empty string is moved to the top
// of its history file; HistoryWriteError escapes after the answer was read,
// so the caller abandons its command.  Open parameters are never stored.
ParamsAnswer EditParams(const ParamsRequest &request, QWidget *parent = nullptr);

// How windows ask; tests put a scripted prompt in its place.
using ParamsPrompt = std::function<ParamsAnswer(const ParamsRequest &)>;

// The history files, in the current directory.
inline constexpr const char *kEnvironmentHistory = "glintor_environment.cfg";
inline constexpr const char *kConnectionHistory = "glintor_connections.cfg";
inline constexpr const char *kStreamHistory = "glintor_streams.cfg";
inline constexpr const char *kServiceHistory = "glintor_publishers.cfg";

} // namespace glintor
