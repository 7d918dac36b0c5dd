/*
 * Reads one scheme from a JetStream key/value bucket over a connection that is already open. Names
 * are checked before any request, then the bucket is bound and the key fetched, and a failure of
 * either step is turned into a platform error by the same function. The output text is assigned
 * only on success.
 */
#include "mq/router_schemes.h"

#include <memory>

#include "mq/connection.h"
#include "mq/permission_violation.h"

namespace w6::mq {
namespace {

bool plainChar(char c)
{
    // Explicit ASCII ranges keep the result independent of the locale, unlike isalnum.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Why the repository or its key could not be read: a repository stream
// without a reachable leader (an election) answers nothing, or an error.
uint32_t readFailure(natsStatus status, natsConnection *nc)
{
    switch (status) {
    case NATS_NOT_FOUND:
        return W6ERR_SCHEME_NOT_FOUND;
    case NATS_NO_MEMORY:
        return W6ERR_NO_MEMORY;
    case NATS_NOT_PERMITTED:
        return W6ERR_MQ_PERMISSION_DENIED;
    case NATS_CONNECTION_CLOSED:
    case NATS_CONNECTION_DISCONNECTED:
    case NATS_NO_SERVER:
        return W6ERR_MQ_NOT_CONNECTED;
    default:
        break;
    }
    // The remaining statuses, a time-out among them, do not tell the cause. A refusal is looked
    // for first, then a lost connection, and only then is the status itself reported.
    if (requestDenied(nc))
        return W6ERR_MQ_PERMISSION_DENIED;
    if (natsConnection_Status(nc) != NATS_CONN_STATUS_CONNECTED)
        return W6ERR_MQ_NOT_CONNECTED;
    return status == NATS_TIMEOUT ? W6ERR_MQ_TIMEOUT : W6ERR_REPL_STREAM_UNAVAILABLE;
}

} // namespace

bool validRepositoryName(std::string_view name)
{
    if (name.empty() || name.size() > 200)
        return false;
    for (char c : name) {
        if (!plainChar(c))
            return false;
    }
    return true;
}

bool validSchemeKey(std::string_view key)
{
    // Dots are allowed inside a key but not at its ends: "a.b" passes, ".a" and "a." do not.
    if (key.empty() || key.size() > 200 || key.front() == '.' || key.back() == '.')
        return false;
    for (char c : key) {
        if (!plainChar(c) && c != '.' && c != '/' && c != '=')
            return false;
    }
    return true;
}

uint32_t readRouterScheme(W6HCONN conn, std::string_view repository, std::string_view name, uint32_t timeoutMs,
                          std::string &text)
{
    if (conn == nullptr || !conn->alive())
        return W6ERR_INVALID_ARGUMENT;
    if (!validRepositoryName(repository) || !validSchemeKey(name))
        return W6ERR_SCHEME_BAD_URL;
    natsConnection *nc = conn->nats();
    if (nc == nullptr)
        return W6ERR_MQ_NOT_CONNECTED;
    jsOptions options;
    jsOptions_Init(&options);
    // A zero time-out becomes 1 ms, so the library is given a positive wait.
    options.Wait = timeoutMs == 0 ? 1 : timeoutMs;
    jsCtx *js = nullptr;
    if (natsConnection_JetStream(&js, nc, &options) != NATS_OK)
        return W6ERR_NO_MEMORY;
    std::unique_ptr<jsCtx, void (*)(jsCtx *)> jsGuard(js, jsCtx_Destroy);
    std::string bucket(repository);
    std::string key(name);
    kvStore *kv = nullptr;
    natsStatus s = js_KeyValue(&kv, js, bucket.c_str());
    if (s != NATS_OK)
        return readFailure(s, nc);
    // Declared after jsGuard, so the store is destroyed before the context it was made from.
    std::unique_ptr<kvStore, void (*)(kvStore *)> kvGuard(kv, kvStore_Destroy);
    kvEntry *entry = nullptr;
    s = kvStore_Get(&entry, kv, key.c_str());
    if (s != NATS_OK)
        return readFailure(s, nc);
    const char *value = static_cast<const char *>(kvEntry_Value(entry));
    // The length comes from the entry, so zero bytes in the value are kept. The copy must be made
    // before the entry is destroyed.
    text.assign(value != nullptr ? value : "", static_cast<size_t>(kvEntry_ValueLen(entry)));
    kvEntry_Destroy(entry);
    return W6ERR_OK;
}

} // namespace w6::mq
