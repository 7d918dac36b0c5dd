// TLS, client certificates, nkeys and passwords against real nats-servers
// with certificates made by openssl for the test; a router that sends its
// greeting and never answers; and connect strings that must be refused.
#include <gtest/gtest.h>

#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "mq/bounded_connect.h"
#include "mq/connect_settings.h"
#include "mq/nkey_seed.h"
#include "security/secure_router.h"
#include "security/silent_router.h"
#include "security/test_certificates.h"
#include "support/nats_server.h"
#include "w6_local/temp_dir.h"
#include "w6sys.h"

namespace security_test {
namespace {

// Starts the messaging library before each test and cleans it up afterwards, and gives the test a
// directory of its own.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(W6MQStartup(), W6ERR_OK); }
    void TearDown() override { W6MQCleanup(); }

    // One connect with `connect`; its code.
    static uint32_t connectOnce(const std::string &connect)
    {
        // A failure to create the handle is reported as a code too, so the caller has a single
        // value to compare.
        W6HCONN conn = nullptr;
        if (W6MQCreateConnection(&conn) != W6ERR_OK)
            return W6ERR_INTERNAL;
        uint32_t code = W6MQConnectEx2(conn, connect.c_str(), 0);
        // Runs after a refused connect as well, so the handle is freed whatever the outcome.
        W6MQDisconnect(conn);
        W6MQFreeConnection(conn);
        return code;
    }

    TempDir dir_;
};

// The certificates are made afresh for each test, in the directory of the base class; that member
// is built first, so its path is ready when they are written.
class TlsTest : public PlatformTest {
protected:
    std::string tlsConfig(bool verifyClients) const
    {
        // With verify true the router demands a client certificate signed by the CA in ca_file;
        // with false it shows its own certificate and asks for none.
        return "tls {\n  cert_file: \"" + certs_.serverCert() + "\"\n  key_file: \"" + certs_.serverKey() +
               "\"\n  ca_file: \"" + certs_.caCert() + "\"\n  verify: " + (verifyClients ? "true" : "false") +
               "\n  timeout: 2\n}\n";
    }
    TestCertificates certs_{dir_.path()};
};

TEST_F(TlsTest, OnlyAVerifiedTlsClientWithTheRightCertificateGetsIn)
{
    // Checked first, since with missing files the cases that expect a refusal would pass for the
    // wrong reason.
    ASSERT_TRUE(certs_.made()) << "openssl could not make the certificates";
    const std::string ca = "tls_ca=" + certs_.caCert() + ";";
    const std::string mine = "tls_cert=" + certs_.clientCert() + ";tls_key=" + certs_.clientKey() + ";";
    const std::string stranger = "tls_cert=" + certs_.strangerCert() + ";tls_key=" + certs_.strangerKey() + ";";
    // Each row changes one side of the handshake. The CA given decides whether the client accepts
    // the router; verifyClients and the client's certificate decide whether the router accepts the
    // client. The first three rows with verification on differ only in the certificate shown:
    // ours, none, or one from the other CA.
    struct Case {
        const char *label;
        bool verifyClients;
        std::string client;
        bool admitted;
    } cases[] = {
        {"CA file", false, ca, true},
        {"CA file and a client certificate", false, ca + mine, true},
        {"router not signed by the CA given", false, "tls_ca=" + certs_.otherCaCert() + ";", false},
        {"plain client at a TLS router", false, "", false},
        {"client certificate demanded and given", true, ca + mine, true},
        {"client certificate demanded, none given", true, ca, false},
        {"client certificate of another CA", true, ca + stranger, false},
    };
    for (const Case &c : cases) {
        // A fresh directory and server for each case, so no configuration or stored state passes
        // from one to the next.
        TempDir routerDir;
        SecureRouter router(routerDir.path());
        ASSERT_TRUE(router.start(tlsConfig(c.verifyClients))) << router.logText();
        uint32_t code = connectOnce(router.connectString() + c.client);
        // Only success is pinned to an exact code; the refusals come from different stages of the
        // connect, so any error will do.
        if (c.admitted)
            EXPECT_EQ(code, W6ERR_OK) << c.label << "\n" << router.logText();
        else
            EXPECT_NE(code, W6ERR_OK) << c.label;
    }
}

TEST_F(TlsTest, TlsOneTrustsTheSystemCasAndRefusesAPlainRouter)
{
    ASSERT_TRUE(certs_.made());
    // The system's CA bundle, as OpenSSL finds it, is our CA here.
    setenv("SSL_CERT_FILE", certs_.caCert().c_str(), 1);
    TempDir routerDir;
    SecureRouter router(routerDir.path());
    ASSERT_TRUE(router.start(tlsConfig(false))) << router.logText();
    // No CA file is named here, so the router's certificate can be accepted only through the
    // system's trust.
    EXPECT_EQ(connectOnce(router.connectString() + "tls=1"), W6ERR_OK) << router.logText();

    setenv("SSL_CERT_FILE", certs_.otherCaCert().c_str(), 1);
    // The router is the one that was just accepted; only the trusted CA has changed, so this
    // refusal comes from the check of its certificate.
    EXPECT_NE(connectOnce(router.connectString() + "tls=1"), W6ERR_OK) << "a router the system does not trust";

    TempDir plainDir;
    SecureRouter plain(plainDir.path());
    // An empty configuration has no tls block, so this server talks in clear and would admit a
    // client that fell back to it.
    ASSERT_TRUE(plain.start("")) << plain.logText();
    EXPECT_NE(connectOnce(plain.connectString() + "tls_ca=" + certs_.caCert()), W6ERR_OK)
        << "a client that asks for TLS never talks in clear";
}

// Writes a random user seed to `path` as a one-line file and hands back its public key through
// `publicKey`, which is the half the router's configuration needs.
std::string writeSeed(const std::string &path, std::string &publicKey)
{
    w6::mq::NkeyBytes raw{};
    RAND_bytes(raw.data(), static_cast<int>(raw.size()));
    std::string seed = w6::mq::nkeyUserSeed(raw);
    std::ofstream(path) << seed << "\n";
    // Deriving the public key decodes the seed just encoded, so a fault in either direction shows
    // here before a router is involved.
    EXPECT_TRUE(w6::mq::nkeyPublicFromSeed(seed, publicKey)) << seed;
    return seed;
}

TEST_F(PlatformTest, AnNkeySeedSignsInAndAnotherIsTurnedAway)
{
    std::string admitted, stranger;
    writeSeed(dir_.file("user.nk"), admitted);
    writeSeed(dir_.file("stranger.nk"), stranger);
    // A public nkey is 35 bytes in base32: one prefix byte, 32 of key and two of checksum, or 280
    // bits in 5-bit letters, which gives 56. The prefix of a user key makes the first letter U.
    ASSERT_EQ(admitted.size(), 56u);
    ASSERT_EQ(admitted.front(), 'U');
    SecureRouter router(dir_.path());
    // The router is told the first public key only, so the second seed is well formed but unknown
    // to it.
    ASSERT_TRUE(router.start("authorization { users = [ { nkey: \"" + admitted + "\" } ] }\n")) << router.logText();
    EXPECT_EQ(connectOnce(router.connectString() + "nkey_seed=" + dir_.file("user.nk")), W6ERR_OK)
        << router.logText();
    // The code tells who refused: a login failure is the router's answer, while the broken seed
    // further down yields a connect string error from the client itself.
    EXPECT_EQ(connectOnce(router.connectString() + "nkey_seed=" + dir_.file("stranger.nk")), W6ERR_MQ_LOGIN_FAILED);
    EXPECT_EQ(connectOnce(router.connectString()), W6ERR_MQ_LOGIN_FAILED);
    std::ofstream(dir_.file("broken.nk")) << "SUAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";
    EXPECT_EQ(connectOnce(router.connectString() + "nkey_seed=" + dir_.file("broken.nk")),
              W6ERR_MQ_BAD_CONNECT_STRING)
        << "a seed whose checksum fails is refused before anything is sent";
}

TEST_F(PlatformTest, UserAndPasswordAreTheRoutersToCheck)
{
    SecureRouter router(dir_.path());
    ASSERT_TRUE(router.start("authorization { users = [ { user: alice, password: \"Pw-right\" } ] }\n"))
        << router.logText();
    // One right pair, then a wrong password, an unknown user with a right password, and a password
    // with no user; the last three must all end in the same login failure.
    struct Case {
        const char *credentials;
        uint32_t code;
    } cases[] = {
        {"user=alice;PASSWORD=Pw-right", W6ERR_OK},
        {"user=alice;PASSWORD=Pw-wrong", W6ERR_MQ_LOGIN_FAILED},
        {"user=bob;PASSWORD=Pw-right", W6ERR_MQ_LOGIN_FAILED},
        {"PASSWORD=Pw-right", W6ERR_MQ_LOGIN_FAILED}, // a token is no user
    };
    for (const Case &c : cases)
        EXPECT_EQ(connectOnce(router.connectString() + c.credentials), c.code) << c.credentials;
}

TEST_F(PlatformTest, ARouterThatGreetsAndNeverAnswersCostsNoMoreThanTheTimeOut)
{
    SilentRouter silent;
    ASSERT_TRUE(silent.listening());
    auto start = std::chrono::steady_clock::now();
    // The attempt gets past the TCP connect and the greeting and then waits for an answer that
    // never comes, so only the 500 ms limit can end it.
    uint32_t code = connectOnce("appName=a;host=127.0.0.1;port=" + std::to_string(silent.port()) + ";timeout=500");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, W6ERR_MQ_CONNECT_FAILED);
    EXPECT_TRUE(silent.greeted()) << "the client reached the router and was greeted";
    // The time-out and the grace of the attempt's thread, with room for a
    // loaded machine; today's fault was a wait of many minutes.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// The closure of the connection's callbacks is freed once whichever way an
// attempt ends; here the caller has given up on it before the router
// answers, and the link that comes up then is closed at once.
TEST_F(PlatformTest, AConnectThatSucceedsAfterItWasGivenUpFreesItsClosureOnce)
{
    // Three times have to stay in order: the caller gives up after 300 ms, the router answers
    // after about 1500, and the NATS library's own limit of 20000 is far enough off for the late
    // answer to be accepted.
    SilentRouter late(std::chrono::milliseconds(1500));
    ASSERT_TRUE(late.listening());
    // Either way of freeing counts here: the attempt's own release, or the
    // closed callback of a link that came up.
    static std::atomic<int> freed{0};
    // The counter is static and would carry its value over if the test ran twice in one process.
    freed = 0;
    // A lambda that captures nothing converts to the plain function pointer needed here, which is
    // why the counter cannot be a local.
    void (*release)(void *) = [](void *) { ++freed; };
    natsOptions *options = nullptr;
    ASSERT_EQ(natsOptions_Create(&options), NATS_OK);
    natsOptions_SetURL(options, ("nats://127.0.0.1:" + std::to_string(late.port())).c_str());
    natsOptions_SetTimeout(options, 20000);
    natsOptions_SetClosedCB(options, [](natsConnection *, void *) { ++freed; }, nullptr);
    natsConnection *nc = nullptr;
    // The caller gets the time-out and no connection, although the attempt goes on in the
    // background.
    EXPECT_EQ(w6::mq::connectWithin(&nc, options, nullptr, release, 300), NATS_TIMEOUT);
    EXPECT_EQ(nc, nullptr);
    // Without a late answer the closure might have been freed by an ordinary failed attempt, and
    // the case this test is for would not have happened.
    EXPECT_TRUE(morva::test::waitUntil([&] { return late.answered(); })) << "the connect came up late";
    EXPECT_TRUE(morva::test::waitUntil([&] { return freed.load() != 0; })) << "the late link's closure is freed";
    // The wait above ends at the first release; this pause gives a second one time to show in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(freed.load(), 1) << "and freed once only";
}

TEST(ConnectSettings, MisspeltOrUnsoundSecurityKeysAreRefused)
{
    // This part is sound by itself, as the accepted string at the end shows, so each refusal is
    // due to the text added to it.
    const std::string base = "host=h;port=1;";
    // The first four rows are keys the parser does not know, and they show that case matters:
    // "Tls" and "password" are refused where "tls" and "PASSWORD" are accepted. The other rows use
    // known keys with a bad value, half of a pair, or two ways of signing in at once, and name no
    // key.
    struct Case {
        std::string text;
        const char *badKey; // expected in the refusal; empty when not a key
    } cases[] = {
        {"tls_cafile=ca.pem", "tls_cafile"},
        {"Tls=1", "Tls"},
        {"password=x", "password"},
        {"nkey=x", "nkey"},
        {"tls=yes", ""},
        {"tls=", ""},
        {"tls_ca=", ""},
        {"tls_cert=c.pem", ""}, // its key is missing
        {"tls_key=k.pem", ""},
        {"creds=a.creds;nkey_seed=a.nk", ""},
        {"queue_bytes=10", ""},
        {"queue_bytes=1x", ""},
    };
    for (const Case &c : cases) {
        // New for each case, so neither a setting nor a reported key is left from the row before.
        w6::mq::ConnectSettings s;
        std::string badKey;
        EXPECT_EQ(w6::mq::parseConnectSettings((base + c.text).c_str(), s, &badKey), W6ERR_MQ_BAD_CONNECT_STRING)
            << c.text;
        EXPECT_EQ(badKey, c.badKey) << c.text;
    }
    w6::mq::ConnectSettings s;
    ASSERT_EQ(w6::mq::parseConnectSettings((base + "tls_ca=ca.pem;queue_bytes=1048576").c_str(), s), W6ERR_OK);
    EXPECT_TRUE(s.tls) << "a CA asks for TLS";
    // The number is 1 MiB and passes, while 10 and 1x in the table are refused.
    EXPECT_EQ(s.queueBytes, 1048576u);
}

TEST_F(PlatformTest, AFileThatCannotBeReadIsRefusedAtConnect)
{
    SecureRouter router(dir_.path());
    ASSERT_TRUE(router.start("")) << router.logText();
    // A plain router is up and would admit anyone, so the refusal can come only from the missing
    // file.
    for (const std::string &keys : {std::string("tls_ca=") + dir_.file("none.pem"),
                                    "nkey_seed=" + dir_.file("none.nk"), "creds=" + dir_.file("none.creds")})
        EXPECT_EQ(connectOnce(router.connectString() + keys), W6ERR_MQ_BAD_CONNECT_STRING) << keys;
}

} // namespace
} // namespace security_test
