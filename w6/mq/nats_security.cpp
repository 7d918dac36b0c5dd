#include "mq/nats_security.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <openssl/x509.h>

#include "mq/nkey_seed.h"

namespace w6::mq {
namespace {

// The system's CA bundle, where the OpenSSL build looks by default (and
// where SSL_CERT_FILE points when it is set).
std::string systemCaFile()
{
    if (const char *file = std::getenv(X509_get_default_cert_file_env()); file != nullptr && *file != '\0')
        return file;
    return X509_get_default_cert_file();
}

natsStatus applyTls(natsOptions *options, const ConnectSettings &settings)
{
    if (natsStatus s = natsOptions_SetSecure(options, true); s != NATS_OK)
        return s;
    std::string ca = settings.tlsCa.empty() ? systemCaFile() : settings.tlsCa;
    if (natsStatus s = natsOptions_LoadCATrustedCertificates(options, ca.c_str()); s != NATS_OK)
        return s;
    // The server's name is checked against the host the client was told.
    if (!settings.host.empty()) {
        if (natsStatus s = natsOptions_SetExpectedHostname(options, settings.host.c_str()); s != NATS_OK)
            return s;
    }
    if (!settings.tlsCert.empty())
        return natsOptions_LoadCertificatesChain(options, settings.tlsCert.c_str(), settings.tlsKey.c_str());
    return NATS_OK;
}

} // namespace

natsStatus applySecurity(natsOptions *options, const ConnectSettings &settings)
{
    if (!settings.password.empty()) {
        natsStatus s = settings.user.empty()
                           ? natsOptions_SetToken(options, settings.password.c_str())
                           : natsOptions_SetUserInfo(options, settings.user.c_str(), settings.password.c_str());
        if (s != NATS_OK)
            return s;
    }
    if (settings.tls) {
        if (natsStatus s = applyTls(options, settings); s != NATS_OK)
            return s;
    }
    if (!settings.creds.empty()) {
        // The client library reads the file only at connect, where a missing
        // file would look like a router that refused us.
        if (!std::ifstream(settings.creds))
            return NATS_INVALID_ARG;
        return natsOptions_SetUserCredentialsFromFiles(options, settings.creds.c_str(), nullptr);
    }
    if (!settings.nkeySeed.empty()) {
        std::string publicKey;
        if (!nkeyPublicFromSeedFile(settings.nkeySeed, publicKey))
            return NATS_INVALID_ARG;
        return natsOptions_SetNKeyFromSeed(options, publicKey.c_str(), settings.nkeySeed.c_str());
    }
    return NATS_OK;
}

} // namespace w6::mq
