// The connect string of W6MQConnectEx2, read into its parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace w6::mq {

struct ConnectSettings {
    std::string appName;
    std::string host;
    uint16_t port = 0;
    uint32_t timeoutMs = 2000;      // connect and request time-out
    uint32_t localTimeoutMs = 500;  // time-out of the platform's own small requests
    std::string user;               // optional: with a password, user/password credentials
    std::string password;           // never logged, never put into an error text
    int32_t maxReconnect = -1;      // -1: keep re-establishing a lost link until told otherwise
    int32_t reconnectWaitMs = 250;  // pause between two attempts
    // "servers=h1:p1,h2:p2,...": the servers of a cluster, tried in this
    // order; empty when only host and port name the server.
    std::vector<std::pair<std::string, uint16_t>> servers;
    // TLS and credentials (mq/nats_security.h applies them).  A CA or a
    // client certificate asks for TLS too; the key goes with the certificate.
    bool tls = false;
    std::string tlsCa, tlsCert, tlsKey; // PEM files
    std::string creds;                  // credentials file: user JWT and seed
    std::string nkeySeed;               // file holding an nkey seed
    // Bytes that may wait for the pumping thread before the client library's
    // threads wait too (and the server with them, through flow control).
    uint64_t queueBytes = kDefaultQueueBytes;
    static constexpr uint64_t kDefaultQueueBytes = 32ull << 20;

    // nats://host:port
    std::string url() const;
    // The URL of every server to try: the list, or host and port.
    std::vector<std::string> urls() const;
};

// Reads "key=value;key=value;..." (values may be in double quotes, empty
// items are skipped).  Keys are case-sensitive, as the library writes them.
// Returns W6ERR_OK or W6ERR_MQ_BAD_CONNECT_STRING (empty host, missing or bad
// port, bad number, unterminated quote, a server list with a bad item, a key
// nobody reads, a key file without its certificate or the other way round,
// both a credentials file and an nkey seed).  A misspelt key is refused
// rather than ignored: "tls_cafile=..." would otherwise connect in clear.
// Numbers are whole decimal texts: "maxReconnect=abc" or "timeout=5s" are
// refused, never read as 0 or 5.  `badKey`, when given, receives the name of
// a key that is not known.
uint32_t parseConnectSettings(const char *text, ConnectSettings &out, std::string *badKey = nullptr);

} // namespace w6::mq
