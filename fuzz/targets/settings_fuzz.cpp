// Settings strings and object URLs as a client or a configuration file
// writes them, and the connect string the library builds from a URL for the
// platform, which reads it back with its own parser.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/connection_settings.h"
#include "core/object_url.h"
#include "core/settings.h"
#include "mq/connect_settings.h"
#include "w6sys.h"

namespace {

// What the connection decided from the URL must reach the platform unchanged:
// a value that could move the host, the port or the password would let the
// text of one item rewrite another.  Values it cannot carry are refused.
void checkConnectString(const morva::ObjectUrl &url)
{
    morva::ConnectionSettings settings = morva::ConnectionSettings::fromUrl(url);
    if (!settings.fitsConnectString())
        return; // the connection refuses to open with it
    std::string connect = settings.connectString(nullptr);
    w6::mq::ConnectSettings read;
    if (w6::mq::parseConnectSettings(connect.c_str(), read) != W6ERR_OK)
        return; // a host the platform refuses: refused, not altered
    if (read.appName != settings.appName || read.host != settings.host || read.port != settings.port ||
        read.password != settings.localPassword)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every text arrives through the C interface, so it ends at a zero.
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(std::strlen(text.c_str()));

    morva::SettingsMap settings;
    morva::parseSettings(text, settings);
    morva::readDecimal(text);
    morva::readDecimal32(text);

    morva::ObjectUrl url;
    if (morva::parseurl(text, url))
        checkConnectString(url);
    morva::maskedUrl(text);

    w6::mq::ConnectSettings connect;
    if (w6::mq::parseConnectSettings(text.c_str(), connect) == W6ERR_OK)
        connect.url();
    return 0;
}
