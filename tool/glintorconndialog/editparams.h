// Asking the user for a parameter string, with its history file.
#pragma once

#include <functional>
#include <string>
#include <utility>

class QWidget;

namespace glintor {

// One question: which history, which caption, whether open parameters are
// asked for too, and whether the dialog offers Cancel; what it is for and
// an example of each entry; the scheme a bare name gets ("w6repl://" makes
// DEMO_TRADES w6repl://DEMO_TRADES), and whether an empty entry is an
// answer (else the dialog asks again).
struct ParamsRequest {
    ParamsRequest() = default;
    ParamsRequest(std::string historyFile, std::string caption, bool withOpenParams = false,
                  bool cancelEnabled = true)
        : HistoryFile(std::move(historyFile)), Caption(std::move(caption)), WithOpenParams(withOpenParams),
          CancelEnabled(cancelEnabled)
    {
    }

    std::string HistoryFile;
    std::string Caption;
    bool WithOpenParams = false;
    bool CancelEnabled = true;
    std::string Hint;
    std::string Example;
    std::string OpenExample;
    std::string DefaultScheme;
    bool EmptyAllowed = false;
    // A router address: the dialog also offers the login and TLS fields.
    bool WithSecurity = false;
    // The reason an entry (after the default scheme) cannot be used, empty
    // when it can.
    std::function<std::string(const std::string &)> Check;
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

// The questions the main window asks: the library's settings at start (an
// empty answer keeps the defaults), a router's address, a stream or a
// service (a bare name gets the stream's or the service's scheme).
ParamsRequest EnvironmentRequest();
ParamsRequest ConnectionRequest();
ParamsRequest ObjectRequest(bool service);

} // namespace glintor
