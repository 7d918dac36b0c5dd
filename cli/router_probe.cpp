/*
 * Tests whether a TCP connection can be made to the host and port of a URL. addressOf cuts them
 * out of the URL, and the addresses they resolve to are tried in turn until one connects. If none
 * does, the error reported is that of the last address tried; nullopt also covers a host that does
 * not resolve, so it is no proof of a connection.
 */
#include "router_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morva::cli {
namespace {

struct Address {
    std::string host;
    std::string port;
};

// "scheme://[user@]host:port;..." or "scheme://[v6]:port;...".
std::optional<Address> addressOf(const std::string &url)
{
    size_t start = url.find("://");
    if (start == std::string::npos)
        return std::nullopt;
    // Without a ';' the length is still huge after the subtraction, and substr cuts it to the end
    // of the URL.
    std::string authority = url.substr(start + 3, url.find(';', start) - start - 3);
    authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    // The last colon is the one before the port, as a v6 host has its own: [::1]:4000 splits into
    // [::1] and 4000, and the brackets are then removed.
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    std::string host = authority.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return Address{host, authority.substr(colon + 1)};
}

// 0 when connected, else the errno of the failure (ETIMEDOUT after a second).
int tryConnect(const addrinfo &address)
{
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0)
        return errno;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        // A non-blocking connect finishes in the background; the socket turns writable when it is
        // decided, and SO_ERROR then replaces EINPROGRESS with the outcome, 0 for success. The
        // second applies per address, so three silent ones take about three.
        if (error == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            if (::poll(&wait, 1, 1000) != 1)
                error = ETIMEDOUT;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    ::close(fd);
    return error;
}

} // namespace

std::optional<std::string> noServiceAnswers(const std::string &url)
{
    std::optional<Address> address = addressOf(url);
    if (!address)
        return std::nullopt;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // The port must be a number; service names are not looked up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address->host.c_str(), address->port.c_str(), &hints, &found) != 0)
        return std::nullopt;
    int error = 0;
    for (addrinfo *candidate = found; candidate != nullptr; candidate = candidate->ai_next)
        if ((error = tryConnect(*candidate)) == 0)
            break;
    ::freeaddrinfo(found);
    if (error == 0)
        return std::nullopt;
    return address->host + ":" + address->port + ": " + std::strerror(error);
}

} // namespace morva::cli
