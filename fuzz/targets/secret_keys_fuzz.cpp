// The security keys of a connection, as a client writes them: the checks of
// URL and open settings, the mask of every log line that may hold a
// password, and nkey seeds read from a file's words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/connect_keys.h"
#include "core/secret_mask.h"
#include "core/settings.h"
#include "mq/connect_settings.h"
#include "mq/nkey_seed.h"
#include "w6sys.h"

namespace {

// Every secret item the mask leaves is followed by the mask itself.
void checkMasked(const std::string &masked)
{
    for (const char *key : {"local_pass=", "PASSWORD="}) {
        size_t keySize = std::strlen(key);
        for (size_t at = masked.find(key); at != std::string::npos; at = masked.find(key, at + 1)) {
            bool itemStart = at == 0 || masked[at - 1] == ';';
            if (itemStart && masked.compare(at + keySize, 5, "*****") != 0)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(std::strlen(text.c_str()));

    checkMasked(morva::maskSecrets(text));
    morva::openSettingsFault(text.c_str());
    morva::SettingsMap settings;
    morva::parseSettings(text, settings);
    morva::urlSettingsFault(settings);

    w6::mq::ConnectSettings connect;
    std::string badKey;
    if (w6::mq::parseConnectSettings(text.c_str(), connect, &badKey) == W6ERR_OK) {
        // What was taken is sound: a key with its certificate, one identity.
        if (connect.tlsCert.empty() != connect.tlsKey.empty() || (!connect.creds.empty() && !connect.nkeySeed.empty()))
            std::abort();
        if ((!connect.tlsCa.empty() || !connect.tlsCert.empty()) && !connect.tls)
            std::abort();
    }
    std::string publicKey;
    if (w6::mq::nkeyPublicFromSeed(text, publicKey) && (publicKey.size() != 56 || publicKey[0] != 'U'))
        std::abort();
    return 0;
}
