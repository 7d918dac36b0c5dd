// W6ErrGetDescrStr: one static text per platform code.  The texts are
// constants so that callers may keep the pointer for the life of the process.
#include "w6repl.h"
#include "w6sys.h"

// The switch leads straight to a string literal, without a lock, an allocation or shared state, so
// threads may call it at the same time. The answer is never null, and the caller must neither
// change nor free it. Every text begins with "W6: ", which marks its source in a mixed log. Two
// codes with the same value would not compile here, as their case labels would clash.
extern "C" W6_API const char *W6ErrGetDescrStr(uint32_t code)
{
    switch (code) {
    // Success has a text too, so a caller can log any result without testing it first.
    case W6ERR_OK: return "W6: success";
    case W6ERR_INVALID_ARGUMENT: return "W6: invalid argument";
    case W6ERR_NO_MEMORY: return "W6: out of memory";
    // W6MQCleanup and W6ReplCleanup answer this code when their start count is already zero.
    case W6ERR_NOT_STARTED: return "W6: subsystem not started";
    // The text stays general because the code serves different lookups: a module path that does
    // not resolve, and a module id that is not registered.
    case W6ERR_NOT_FOUND: return "W6: not found";
    case W6ERR_BAD_STATE: return "W6: object in the wrong state";
    // W6MQStatSetBinaryModuleVersion answers this when the name or the path does not fit with its
    // terminator.
    case W6ERR_BUFFER_TOO_SMALL: return "W6: buffer too small";
    case W6ERR_INTERNAL: return "W6: internal error";
    case W6ERR_COMMON_REAL_SIZE_RETURNED: return "W6: real size returned";

    case W6ERR_MSG_NO_FIELD: return "W6: message has no such field";
    case W6ERR_MSG_FIELD_TYPE: return "W6: message field holds another type";
    case W6ERR_MSG_PARSE_END: return "W6: read past the end of the message body";
    case W6ERR_MSG_PARSE_FORMAT: return "W6: bad parse format";

    case W6ERR_INI_NOT_OPEN: return "W6: ini file not open";
    case W6ERR_INI_FILE: return "W6: ini file missing or unreadable";
    case W6ERR_INI_NO_SECTION: return "W6: ini section not found";

    case W6ERR_LOG_ALREADY_OPEN: return "W6: log already open";
    case W6ERR_LOG_NOT_CONFIGURED: return "W6: log not configured";
    case W6ERR_LOG_FILE: return "W6: log file cannot be written";

    case W6ERR_MQ_NOT_CONNECTED: return "W6: not connected";
    // Three causes share this code, so the text names them all; the caller cannot tell from the
    // code which one it was.
    case W6ERR_MQ_CONNECT_FAILED: return "W6: connect failed: the router refused the connection, cannot be reached or did not answer in time";
    case W6ERR_MQ_BAD_CONNECT_STRING: return "W6: bad connect string";
    case W6ERR_MQ_NO_MESSAGE: return "W6: no message";
    case W6ERR_MQ_BAD_SERVICE: return "W6: bad service name";
    case W6ERR_MQ_TIMEOUT: return "W6: time-out";
    case W6ERR_MQ_NO_RESPONDERS: return "W6: no responders: nobody serves the subject";
    case W6ERR_MQ_CONNECTION_LOST: return "W6: connection lost";
    case W6ERR_MQ_LOGIN_FAILED: return "W6: login failed";
    case W6ERR_MQ_TLS_REQUIRED: return "W6: the router requires TLS";
    case W6ERR_MQ_PERMISSION_DENIED: return "W6: permission denied by the router";

    case W6ERR_SCHEME_NOT_FOUND: return "W6: scheme not found";
    case W6ERR_SCHEME_NO_CUSTOM_FIELD: return "W6: table has no such custom field";
    case W6ERR_SCHEME_BAD_FORMAT: return "W6: malformed scheme";
    case W6ERR_SCHEME_BAD_TYPE: return "W6: unknown field type";
    case W6ERR_SCHEME_DUP_FIELD: return "W6: duplicate field";
    case W6ERR_SCHEME_BAD_INDEX: return "W6: index names a missing field";
    case W6ERR_SCHEME_BAD_URL: return "W6: bad scheme URL";
    case W6ERR_SCHEME_NO_TABLE: return "W6: no such table";
    case W6ERR_SCHEME_BAD_VALUE: return "W6: value does not fit the type";
    case W6ERR_SCHEME_FILE: return "W6: scheme file missing or unreadable";

    case W6ERR_REPL_NO_STREAM: return "W6: no such datastream";
    case W6ERR_REPL_LINK_LOST: return "W6: router link lost";
    case W6ERR_REPL_SCHEME_MISMATCH: return "W6: scheme mismatch";
    case W6ERR_REPL_BAD_RESUME: return "W6: bad resume data";
    case W6ERR_REPL_BAD_STATE: return "W6: datastream in the wrong state";
    case W6ERR_REPL_CONSUMER_LOST: return "W6: the stream's consumer was lost and could not be made again";
    case W6ERR_REPL_STREAM_UNAVAILABLE: return "W6: the stream has no reachable leader";
    case W6ERR_REPL_REDIRECT: return "W6: redirect to a snapshot source";

    // A code without a case above ends here, also one newly added to the headers. The text does
    // not carry the number, so a caller that needs it must print the code as well.
    default: return "W6: unknown error code";
    }
}
