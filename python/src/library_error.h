// A failure on the way through the library, carried to Python as one of the
// package's exceptions (morva.Error and its subclasses, made by
// morva._errors.raised_error from the kind, the code and the words).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace morva::python {

// What went wrong in the caller's terms; the Python layer picks the
// exception class from it, and from the code when it is Code.
enum class FailureKind {
    Code,        // the library returned a code other than MV_ERR_OK
    NotFound,    // no such stream, service, message or field
    Timeout,     // nothing came in time: the connection, a reply, the stream
    Closed,      // the stream or the connection closed under the reader
    Rejected,    // the service answered with a rejection
    BadValue,    // a value that cannot go into the field
    Unreachable, // the router cannot be reached or the connection failed
};

class LibraryError : public std::runtime_error {
public:
    LibraryError(FailureKind kind, uint32_t code, const std::string &what)
        : std::runtime_error(what), kind_(kind), code_(code)
    {
    }
    FailureKind kind() const { return kind_; }
    uint32_t code() const { return code_; }

private:
    FailureKind kind_;
    uint32_t code_;
};

// Throws a LibraryError of kind Code ("<what>: <the library's text>") unless
// `code` is MV_ERR_OK; MV_ERR_TIMEOUT is of kind Timeout.
void check(uint32_t code, const std::string &what);

// The name of the kind as the Python layer knows it.
const char *kindName(FailureKind kind);

} // namespace morva::python
