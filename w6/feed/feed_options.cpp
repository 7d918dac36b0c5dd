#include "feed/feed_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "connect_secrets.h"

namespace w6::feed {
namespace {

template <typename T>
bool number(std::string_view text, T &value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "nats://host:port[,nats://host:port...]": every server of a cluster, each
// with its port, none left out.
bool validRouterUrls(std::string_view urls)
{
    constexpr std::string_view scheme = "nats://";
    for (;;) {
        size_t comma = urls.find(',');
        std::string_view item = urls.substr(0, comma);
        if (item.substr(0, scheme.size()) != scheme)
            return false;
        item.remove_prefix(scheme.size());
        // A router that demands a password gets it before the host
        // (nats://token@host:port or nats://user:password@host:port).
        if (size_t at = item.rfind('@'); at != std::string_view::npos) {
            if (at == 0)
                return false;
            item.remove_prefix(at + 1);
        }
        size_t colon = item.rfind(':');
        unsigned port = 0;
        if (colon == 0 || colon == std::string_view::npos || !number(item.substr(colon + 1), port) || port == 0 ||
            port > 65535 || item.find_first_of("/@ ") != std::string_view::npos)
            return false;
        if (comma == std::string_view::npos)
            return true;
        urls.remove_prefix(comma + 1);
    }
}

// "nats://[userinfo@]host:port": the host, without brackets.
std::string firstHost(std::string_view urls)
{
    std::string_view item = urls.substr(0, urls.find(','));
    item.remove_prefix(std::min(item.size(), std::string_view("nats://").size()));
    if (size_t at = item.rfind('@'); at != std::string_view::npos)
        item.remove_prefix(at + 1);
    item = item.substr(0, item.rfind(':'));
    if (item.size() > 2 && item.front() == '[' && item.back() == ']')
        item = item.substr(1, item.size() - 2);
    return std::string(item);
}

} // namespace

std::string maskedRouterUrls(const std::string &urls)
{
    std::string out;
    size_t from = 0;
    while (from <= urls.size()) {
        size_t comma = std::min(urls.find(',', from), urls.size());
        std::string item = urls.substr(from, comma - from);
        size_t scheme = item.find("://");
        size_t at = item.rfind('@');
        if (at != std::string::npos)
            item = item.substr(0, scheme == std::string::npos ? 0 : scheme + 3) + "***" + item.substr(at);
        out += (from == 0 ? "" : ",") + item;
        from = comma + 1;
    }
    return out;
}

const char *feedUsage()
{
    return "usage: w6feed nats://HOST:PORT[,nats://HOST:PORT...] [options]\n"
           "Creates the demo datastreams DEMO_TRADES, DEMO_ORDBOOK and DEMO_ORDLOG, their schemes\n"
           "and the service demo_orders on a nats-server with JetStream, and simulates a market\n"
           "into them until stopped.\n"
           "\n"
           "  --rate N|max        market events per second (default 20), evenly spread; max: as fast\n"
           "                      as the router takes them, without waiting for each acknowledgement\n"
           "  --instruments N     how many instruments trade (default 4), codes DEMO00000001 and on\n"
           "  --life N            reset the streams under the life number N\n"
           "  --replicas N        copies of the streams and schemes on a cluster: 1, 3 or 5\n"
           "                      (default: what existing streams have, 1 for new ones)\n"
           "  --clear-deleted S   every S seconds, remove deleted orders and tell the readers\n"
           "  --preload N         write N orders before the market starts\n"
           "  --book-every S      refresh the order-book snapshot every S seconds (default 2)\n"
           "  --duration S        stop after S seconds\n"
           "  --quiet             no progress lines\n"
           "  --user NAME         user name for the router (with the password)\n"
           "  --password-file F   the router's password (or token) is the first line of F;\n"
           "                      else MORVA_PASSWORD, when set.  Never on the command line\n"
           "  --tls               require TLS, the router verified with the system's CAs\n"
           "  --tls-ca F          verify the router with the CAs of the PEM file F (and require TLS)\n"
           "  --tls-cert F        client certificate (PEM), with --tls-key F its key\n"
           "  --creds F           sign in with the credentials file F\n"
           "  --nkey-seed F       sign in with the nkey seed in F\n"
           "  --help              this text\n";
}

bool parseFeedOptions(int argc, const char *const *argv, FeedOptions &options, std::string &error)
{
    options = FeedOptions();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        auto value = [&](std::string_view &out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--rate") {
            if (!value(v))
                return false;
            if (v == "max") {
                options.rate = 0;
            } else if (!number(v, options.rate) || options.rate <= 0) {
                error = "--rate takes a positive number or max";
                return false;
            }
        } else if (arg == "--instruments") {
            if (!value(v) || !number(v, options.instruments) || options.instruments == 0 ||
                options.instruments > 99999999) {
                error = error.empty() ? "--instruments takes a count from 1" : error;
                return false;
            }
        } else if (arg == "--life") {
            if (!value(v) || !number(v, options.life) || options.life == 0) {
                error = error.empty() ? "--life takes a number from 1" : error;
                return false;
            }
        } else if (arg == "--replicas") {
            if (!value(v) || !number(v, options.replicas) ||
                (options.replicas != 1 && options.replicas != 3 && options.replicas != 5)) {
                error = error.empty() ? "--replicas takes 1, 3 or 5" : error;
                return false;
            }
        } else if (arg == "--clear-deleted") {
            if (!value(v) || !number(v, options.clearDeletedEvery) || options.clearDeletedEvery < 0) {
                error = error.empty() ? "--clear-deleted takes seconds" : error;
                return false;
            }
        } else if (arg == "--preload") {
            if (!value(v) || !number(v, options.preload)) {
                error = error.empty() ? "--preload takes a count" : error;
                return false;
            }
        } else if (arg == "--book-every") {
            if (!value(v) || !number(v, options.bookEvery) || options.bookEvery <= 0) {
                error = error.empty() ? "--book-every takes seconds" : error;
                return false;
            }
        } else if (arg == "--duration") {
            if (!value(v) || !number(v, options.duration) || options.duration < 0) {
                error = error.empty() ? "--duration takes seconds" : error;
                return false;
            }
        } else if (arg == "--tls") {
            options.security.tls = true;
        } else if (arg == "--user" || arg == "--password-file" || arg == "--tls-ca" || arg == "--tls-cert" ||
                   arg == "--tls-key" || arg == "--creds" || arg == "--nkey-seed") {
            if (!value(v))
                return false;
            if (v.empty()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            mq::ConnectSettings &s = options.security;
            if (arg == "--password-file" && !morva::common::readPasswordFile(std::string(v), s.password, error))
                return false;
            std::string *field = arg == "--user"       ? &s.user
                                 : arg == "--tls-ca"   ? &s.tlsCa
                                 : arg == "--tls-cert" ? &s.tlsCert
                                 : arg == "--tls-key"  ? &s.tlsKey
                                 : arg == "--creds"    ? &s.creds
                                 : arg == "--nkey-seed" ? &s.nkeySeed
                                                        : nullptr;
            if (field != nullptr)
                *field = v;
        } else if (!arg.empty() && arg.front() != '-' && options.url.empty()) {
            options.url = arg;
        } else {
            error = "unknown argument " + std::string(arg);
            return false;
        }
    }
    if (options.help)
        return true;
    if (!validRouterUrls(options.url)) {
        error = "the first argument is the router URL, nats://HOST:PORT, or several separated by commas";
        return false;
    }
    mq::ConnectSettings &s = options.security;
    if (const char *password = std::getenv("MORVA_PASSWORD"); s.password.empty() && password != nullptr)
        s.password = password;
    if (s.tlsCert.empty() != s.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (!s.creds.empty() && !s.nkeySeed.empty()) {
        error = "--creds and --nkey-seed exclude each other";
        return false;
    }
    s.tls = s.tls || !s.tlsCa.empty() || !s.tlsCert.empty();
    s.host = firstHost(options.url);
    return true;
}

} // namespace w6::feed
