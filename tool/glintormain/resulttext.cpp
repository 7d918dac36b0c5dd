/*
 * Maps result codes to text through fixed switches that keep no state. Connections and objects
 * have separate advice because the same code calls for different action in each case. Codes
 * without an entry of their own still get a general sentence, so the advice is never empty.
 */
#include "resulttext.h"

#include <morva.h>

#include <cstdio>

namespace glintor {

std::string ResultText(uint32_t code)
{
    char hex[16];
    // Padded to eight digits, so 0x6002 prints as 00006002; with the terminator that takes nine of
    // the sixteen bytes.
    std::snprintf(hex, sizeof hex, "%.8X", code);
    return std::string(hex) + " " + mv_err_getstr(code);
}

// Platform codes that mv_conn_open() passes through to say why the router
// was not reached (the header's table of errors by cause).
constexpr uint32_t kRouterUnreachable = 0x6002;
constexpr uint32_t kLoginRefused = 0x6009;
constexpr uint32_t kTlsRequired = 0x600A;
constexpr uint32_t kPermissionDenied = 0x600B;

std::string ConnectionAdvice(uint32_t code)
{
    // Platform codes and the library's own MV_ERR codes share this switch, so their values must
    // stay distinct for it to compile.
    switch (code) {
    case kRouterUnreachable:
        return "The router could not be reached: check that it runs and that host and port are right, "
               "then connect again.";
    case kLoginRefused:
        return "The router refused the login: check the user name and the password, then connect again.";
    case kTlsRequired:
        return "The router accepts TLS links only: add tls=1 to the settings (and tls_ca=FILE for a "
               "private CA), then connect again.";
    case kPermissionDenied:
        return "The router denied this user what the connection needs: ask for the reader role.";
    case MV_ERR_TIMEOUT:
        return "The router did not answer in time: check that it runs, then connect again.";
    case MV_ERR_INVALIDARGUMENT:
        return "The router could not be reached or refused the settings: check that it runs and that "
               "host, port and settings are right, then connect again.";
    default:
        return "Check the address and that the router runs, then connect again.";
    }
}

bool IsLinkLoss(uint32_t code)
{
    constexpr uint32_t kNoLink = 0x6001;
    constexpr uint32_t kLinkLost = 0xA002;
    constexpr uint32_t kConsumerLost = 0xA006;
    // Any other code is not a link loss. Adding one here changes how an object's end is classed:
    // as cut off instead of failed.
    return code == kNoLink || code == kLinkLost || code == kConsumerLost;
}

std::string ObjectAdvice(uint32_t code)
{
    // An invalid argument points to the object's name and settings here, whereas for a connection
    // it may also mean an unreachable router.
    switch (code) {
    case MV_ERR_INVALIDARGUMENT:
        return "check the name and the settings";
    case MV_ERR_INCORRECTSTATE:
        return "the connection is not open yet";
    default:
        return "the tool tries again";
    }
}

std::string AddressHint(const std::string &url)
{
    for (const char *known : {"w6tcp://", "w6lrpcq://"})
        if (url.rfind(known, 0) == 0)
            return {};
    return "A router address starts with w6tcp:// (for example w6tcp://127.0.0.1:4222;app_name=glintor) "
           "or w6lrpcq://.";
}

} // namespace glintor
