// Values of the URL that reach the platform inside the connect string: what
// the connection decided must be what the platform reads back, whatever
// characters the app name, the host or the password hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/connection_settings.h"
#include "connection/stderr_capture.h"
#include "connection/w6_connection.h"
#include "core/object_url.h"
#include "morva.h"
#include "mq/connect_settings.h"
#include "w6sys.h"

namespace {

// ASSERT macros need a function that returns void, so a URL that does not parse is only noted here
// with EXPECT_TRUE and the caller still gets settings made from whatever the parser left behind.
morva::ConnectionSettings settingsOf(const std::string &url)
{
    morva::ObjectUrl parsed;
    EXPECT_TRUE(morva::parseurl(url, parsed)) << url;
    return morva::ConnectionSettings::fromUrl(parsed);
}

// Each row goes the whole way round: URL, settings, connect string, and back through the
// platform's own parser. The values read are compared with the settings and not with literals, so
// a row needs only its URL and whether it fits.
TEST(ConnectStringValues, ReachThePlatformUnchangedOrAreRefused)
{
    struct Case {
        const char *url;
        bool fits;
    } cases[] = {
        {"w6tcp://h:1;app_name=a;local_pass=plain", true},
        {"w6tcp://h:1;app_name=a;local_pass=\"p;w\"", true},
        {"w6tcp://h:1;app_name=a;local_pass=q\"uote", true},
        {"w6tcp://h:1;app_name=\"a;pp\";local_pass=x", true},
        // A quote and a separator: once it was written in quotes, its own
        // quote ended the value and the rest set the host.
        {"w6tcp://h:1;app_name=a;local_pass=x\";host=elsewhere;port=9", false},
        {"w6tcp://h:1;app_name=a;local_pass=&\"p;w\"", false},
        {"w6tcp://h:1;app_name=a\";PASSWORD=set;x=\"", false},
        // A host that starts with a quote would be read as a quoted value
        // ending at its next quote.
        {"w6tcp://\"h:1;app_name=a", false},
        {"w6tcp://\"11\"x.lo:4;app_name=a", false},
    };
    for (const Case &c : cases) {
        morva::ConnectionSettings settings = settingsOf(c.url);
        EXPECT_EQ(settings.fitsConnectString(), c.fits) << c.url;
        // For a value that does not fit, only the verdict counts: no connect string is built from
        // it.
        if (!c.fits)
            continue;
        // A new object for each row, so that a field the parser fails to set cannot pass with the
        // value of the row before.
        w6::mq::ConnectSettings read;
        ASSERT_EQ(w6::mq::parseConnectSettings(settings.connectString(nullptr).c_str(), read), W6ERR_OK) << c.url;
        EXPECT_EQ(read.appName, settings.appName) << c.url;
        EXPECT_EQ(read.host, settings.host) << c.url;
        EXPECT_EQ(read.port, settings.port) << c.url;
        EXPECT_EQ(read.password, settings.localPassword) << c.url;
    }
}

TEST(ConnectStringValues, EveryServerOfAListReachesThePlatform)
{
    repl_test::StderrCapture capture;
    ASSERT_EQ(mv_env_open("log=std"), MV_ERR_OK);
    struct Case {
        const char *url;
        std::vector<std::string> urls;
    } cases[] = {
        {"w6tcp://h1:4222;app_name=a", {"nats://h1:4222"}},
        {"w6tcp://10.0.0.1:4222,10.0.0.2:4223,node-3.lan:4224;app_name=a",
         {"nats://10.0.0.1:4222", "nats://10.0.0.2:4223", "nats://node-3.lan:4224"}},
        {"w6lrpcq://h1:1,h2:2;app_name=a;local_pass=pw", {"nats://h1:1", "nats://h2:2"}},
    };
    for (const Case &c : cases) {
        // init() is used here where the test above calls fromUrl(), so the list also passes the
        // checks a real connection makes.
        morva::W6Connection connection;
        ASSERT_EQ(connection.init(c.url), MV_ERR_OK) << c.url;
        w6::mq::ConnectSettings read;
        ASSERT_EQ(w6::mq::parseConnectSettings(connection.settings().connectString(nullptr).c_str(), read), W6ERR_OK)
            << c.url;
        EXPECT_EQ(read.urls(), c.urls) << c.url;
        EXPECT_EQ(read.host + ":" + std::to_string(read.port), c.urls[0].substr(7)) << c.url;
        EXPECT_EQ(connection.done(), MV_ERR_OK);
    }
    mv_env_close();
}

TEST(ConnectStringValues, PlatformRefusesAServerListWithABadItem)
{
    // In order: an empty item after the last comma, no port, port 0, a port one above 65535, a
    // slash in the host, and a bracketed address without a port. The host and port before the list
    // are valid, so the refusal must come from the list.
    const char *lists[] = {"h1:1,", "h1:1,h2", "h1:1,h2:0", "h1:1,h2:65536", "h1:1,h/2:2", "h1:1,[::1]"};
    for (const char *list : lists) {
        w6::mq::ConnectSettings read;
        std::string text = std::string("host=h1;port=1;servers=") + list;
        EXPECT_EQ(w6::mq::parseConnectSettings(text.c_str(), read), W6ERR_MQ_BAD_CONNECT_STRING) << list;
    }
    w6::mq::ConnectSettings read;
    ASSERT_EQ(w6::mq::parseConnectSettings("host=h1;port=1;servers=[::1]:4222,h2:2", read), W6ERR_OK);
    // Only the two listed servers come back. h1:1, given as host and port, is not among them, so a
    // list takes the place of that pair in urls().
    EXPECT_EQ(read.urls(), (std::vector<std::string>{"nats://[::1]:4222", "nats://h2:2"}));
}

TEST(ConnectStringValues, OpenRefusesAPasswordTheConnectStringCannotCarry)
{
    repl_test::StderrCapture capture;
    ASSERT_EQ(mv_env_open("log=std"), MV_ERR_OK);
    {
        morva::W6Connection connection;
        // init() accepts the URL; the value is refused only by open(), which leaves the connection
        // closed.
        ASSERT_EQ(connection.init("w6tcp://127.0.0.1:1;app_name=a;local_pass=s3\";host=elsewhere"), MV_ERR_OK);
        EXPECT_EQ(connection.open(nullptr), MV_ERR_INVALIDARGUMENT);
        uint32_t state = 0;
        EXPECT_EQ(connection.getstate(&state), MV_ERR_OK);
        EXPECT_EQ(state, MV_STATE_CLOSED);
        EXPECT_EQ(connection.done(), MV_ERR_OK);
    }
    mv_env_close();
    EXPECT_NE(capture.text().find(
                  "open: open failed, the app name, the host or the local password needs quotes and holds a quote"),
              std::string::npos)
        << capture.text();
    // The start of the password, up to its quote, must not show in any captured line, including
    // the one init() logs for the URL.
    EXPECT_EQ(capture.text().find("s3\""), std::string::npos);
}

} // namespace
