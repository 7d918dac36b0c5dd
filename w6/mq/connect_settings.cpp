#include "mq/connect_settings.h"

#include <charconv>
#include <string_view>

#include "w6sys.h"

namespace w6::mq {
namespace {

bool readNumber(std::string_view text, uint64_t max, uint64_t &value)
{
    if (text.empty())
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// A whole signed decimal text within [min, max].
bool readSigned(std::string_view text, int64_t min, int64_t max, int32_t &value)
{
    int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < min || number > max)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Splits the next "key=value" item off `rest`.  A value in double quotes may
// hold ';'.  False on an unterminated quote.
bool nextItem(std::string_view &rest, std::string_view &key, std::string_view &value)
{
    size_t eq = rest.find('=');
    size_t semi = rest.find(';');
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
        // an item without '=' is a key with an empty value
        size_t end = semi == std::string_view::npos ? rest.size() : semi;
        key = rest.substr(0, end);
        value = {};
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        return true;
    }
    key = rest.substr(0, eq);
    rest.remove_prefix(eq + 1);
    if (!rest.empty() && rest.front() == '"') {
        size_t close = rest.find('"', 1);
        if (close == std::string_view::npos)
            return false;
        value = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && rest.front() == ';')
            rest.remove_prefix(1);
        return true;
    }
    size_t end = rest.find(';');
    if (end == std::string_view::npos)
        end = rest.size();
    value = rest.substr(0, end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    return true;
}

// A host name or address literal; anything else could change what the URL
// means (user info, path, another scheme).
bool validHost(std::string_view host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

std::string natsUrl(const std::string &host, uint16_t port)
{
    // An IPv6 literal needs brackets in a URL.
    bool v6 = host.find(':') != std::string::npos;
    return "nats://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// "host:port,host:port,...", an IPv6 literal in brackets.  False on an
// empty item or one that is no host and port.
bool readServers(std::string_view list, std::vector<std::pair<std::string, uint16_t>> &out)
{
    for (;;) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        size_t colon = item.rfind(':');
        if (colon == std::string_view::npos)
            return false;
        std::string_view host = item.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        uint64_t port = 0;
        if (!validHost(host) || !readNumber(item.substr(colon + 1), 65535, port) || port == 0)
            return false;
        out.emplace_back(std::string(host), static_cast<uint16_t>(port));
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

// "1" or "0"; anything else is a fault, so that "tls=yes" cannot mean off.
bool readFlag(std::string_view text, bool &value)
{
    if (text != "0" && text != "1")
        return false;
    value = text == "1";
    return true;
}

// A file name: not empty (an empty value would quietly ask for nothing).
bool readFile(std::string_view text, std::string &value)
{
    value = text;
    return !text.empty();
}

// The TLS and credential items must make one sound whole: a client key goes
// with its certificate, and only one kind of signed identity is sent.
bool securityConsistent(ConnectSettings &out)
{
    if (out.tlsCert.empty() != out.tlsKey.empty())
        return false;
    if (!out.creds.empty() && !out.nkeySeed.empty())
        return false;
    if (!out.tlsCa.empty() || !out.tlsCert.empty())
        out.tls = true;
    return true;
}

} // namespace

std::string ConnectSettings::url() const
{
    return natsUrl(host, port);
}

std::vector<std::string> ConnectSettings::urls() const
{
    if (servers.empty())
        return {url()};
    std::vector<std::string> out;
    for (const auto &server : servers)
        out.push_back(natsUrl(server.first, server.second));
    return out;
}

uint32_t parseConnectSettings(const char *text, ConnectSettings &out, std::string *badKey)
{
    if (text == nullptr)
        return W6ERR_INVALID_ARGUMENT;
    out = ConnectSettings();
    std::string_view rest(text);
    bool havePort = false;
    while (!rest.empty()) {
        std::string_view key, value;
        if (!nextItem(rest, key, value))
            return W6ERR_MQ_BAD_CONNECT_STRING;
        if (key.empty())
            continue;
        uint64_t number = 0;
        bool good = true;
        if (key == "appName") {
            out.appName = value;
        } else if (key == "host") {
            out.host = value;
        } else if (key == "port" || key == "LRPCQ_port") {
            good = readNumber(value, 65535, number) && number != 0;
            out.port = static_cast<uint16_t>(number);
            havePort = true;
        } else if (key == "timeout" || key == "localTimeout") {
            // The library writes signed numbers; a negative or absent time-out
            // keeps the default rather than meaning "wait forever".
            if (!value.empty() && value.front() == '-')
                continue;
            good = readNumber(value, UINT32_MAX, number);
            if (good && number != 0)
                (key == "timeout" ? out.timeoutMs : out.localTimeoutMs) = static_cast<uint32_t>(number);
        } else if (key == "maxReconnect") {
            good = readSigned(value, -1, INT32_MAX, out.maxReconnect);
        } else if (key == "reconnectWait") {
            good = readSigned(value, 0, INT32_MAX, out.reconnectWaitMs);
        } else if (key == "PASSWORD") {
            out.password = value;
        } else if (key == "user") {
            out.user = value;
        } else if (key == "servers") {
            out.servers.clear();
            good = readServers(value, out.servers);
        } else if (key == "tls") {
            good = readFlag(value, out.tls);
        } else if (key == "tls_ca") {
            good = readFile(value, out.tlsCa);
        } else if (key == "tls_cert") {
            good = readFile(value, out.tlsCert);
        } else if (key == "tls_key") {
            good = readFile(value, out.tlsKey);
        } else if (key == "creds") {
            good = readFile(value, out.creds);
        } else if (key == "nkey_seed") {
            good = readFile(value, out.nkeySeed);
        } else if (key == "queue_bytes") {
            // At least one large message must fit; no more than the address space.
            good = readNumber(value, UINT64_MAX >> 1, out.queueBytes) && out.queueBytes >= (1u << 16);
        } else {
            if (badKey != nullptr)
                *badKey = key;
            return W6ERR_MQ_BAD_CONNECT_STRING;
        }
        if (!good)
            return W6ERR_MQ_BAD_CONNECT_STRING;
    }
    if (!validHost(out.host) || !havePort || !securityConsistent(out))
        return W6ERR_MQ_BAD_CONNECT_STRING;
    return W6ERR_OK;
}

} // namespace w6::mq
