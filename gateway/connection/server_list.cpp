/*
 * Cuts the address part out of a connection URL and checks it as a comma-separated list of
 * servers. The views point into the caller's text, which must outlive them. The check stops at the
 * first bad item and describes it in the reason text.
 */
#include "connection/server_list.h"

namespace morva {
namespace {

bool hostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool checkServer(std::string_view item, std::string &why)
{
    size_t colon = item.find(':');
    if (item.empty()) {
        why = "an empty item";
        return false;
    }
    if (colon == std::string_view::npos) {
        why = "'" + std::string(item) + "' has no port";
        return false;
    }
    std::string_view host = item.substr(0, colon);
    std::string_view port = item.substr(colon + 1);
    if (host.empty() || host.size() > 253) {
        why = "'" + std::string(item) + "' has no host";
        return false;
    }
    for (char c : host) {
        if (!hostCharacter(c)) {
            why = "'" + std::string(item) + "' is no host name or address";
            return false;
        }
    }
    unsigned long number = 0;
    for (char c : port) {
        // Testing the range before the next digit keeps a long port from overflowing: for "999999"
        // the number is 99999 at the sixth digit, so it is reset to 0 and refused below. "65536"
        // passes the loop and fails the final range test.
        if (c < '0' || c > '9' || number > 65535) {
            number = 0;
            break;
        }
        number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port.empty() || number == 0 || number > 65535) {
        why = "'" + std::string(item) + "' has no port 1..65535";
        return false;
    }
    return true;
}

} // namespace

std::string_view urlAddress(std::string_view url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    return rest.substr(0, rest.find(';'));
}

bool isServerList(std::string_view address)
{
    return address.find(',') != std::string_view::npos;
}

bool checkServerList(std::string_view address, std::string &why)
{
    while (true) {
        size_t comma = address.find(',');
        if (!checkServer(address.substr(0, comma), why))
            return false;
        // The last item is checked before this return, so a trailing comma leaves an empty item
        // that is refused.
        if (comma == std::string_view::npos)
            return true;
        address.remove_prefix(comma + 1);
    }
}

} // namespace morva
