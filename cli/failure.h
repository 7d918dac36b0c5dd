// How a subcommand ends when it cannot do its work: an exit code from the
// documented list and a message in words for stderr.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace morva::cli {

// The exit codes of every subcommand (the man page and --help list them).
enum ExitCode : int {
    kExitOk = 0,       // done as asked
    kExitFailed = 1,   // the library or the router reported an error
    kExitUsage = 2,    // options, arguments or values that cannot be used
    kExitTimeout = 3,  // no answer in time: a reply, the connection, the stream
    kExitNotFound = 4, // a configuration key, a message, a field, a scheme, a stream or a table that is not there
    kExitOutput = 5,   // the output could not be written (a full disk, a closed pipe)
};

class Failure : public std::runtime_error {
public:
    Failure(ExitCode code, const std::string &message) : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

private:
    ExitCode code_;
};

// Throws kExitFailed with "<what>: <the library's text for code>" unless the
// code is MV_ERR_OK.
void check(uint32_t code, const std::string &what);

// The library's text for a result code with the code in hexadecimal.
std::string resultText(uint32_t code);

// Why a stream listener closed, from the reason its close message carries.
struct CloseCause {
    ExitCode code;  // the exit code when reading ends for this cause
    bool lasting;   // true when reading again cannot help (no such stream, a
                    // resume state of another stream); false for a lost link,
                    // node or consumer, which a new open may mend
    std::string words;
};
CloseCause closeCause(uint32_t reason);

} // namespace morva::cli
