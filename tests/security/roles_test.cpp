// The roles of deploy/secure against a real nats-server run from that very
// configuration, over TLS with certificates made for the test: the demo
// feed writes as "feed"; a "reader" reads, replays, resumes and posts
// requests through the library, and is refused every write; "admin" may do
// what the others may not.  Each refusal reaches the client as an error.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "feed/nats_session.h"
#include "morva.h"
#include "replication/repl_fixture.h"
#include "security/secure_router.h"
#include "security/test_certificates.h"
#include "support/feed_process.h"
#include "w6_local/temp_dir.h"
#include "w6sys.h"

namespace security_test {
namespace {

using namespace std::chrono_literals;

constexpr const char *kFeedPassword = "Pw-feed-5b1e";
constexpr const char *kReaderPassword = "Pw-reader-93c0";
constexpr const char *kAdminPassword = "Pw-admin-47d2";

class RolesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certs_.made());
        setenv("MORVA_TLS_CERT", certs_.serverCert().c_str(), 1);
        setenv("MORVA_TLS_KEY", certs_.serverKey().c_str(), 1);
        setenv("MORVA_TLS_CA", certs_.caCert().c_str(), 1);
        setenv("MORVA_FEED_PASSWORD", kFeedPassword, 1);
        setenv("MORVA_READER_PASSWORD", kReaderPassword, 1);
        setenv("MORVA_ADMIN_PASSWORD", kAdminPassword, 1);
        ASSERT_TRUE(router_.startFile(DEPLOY_SECURE_DIR "/router.conf")) << router_.logText();
        std::ofstream(dir_.file("feed.pw")) << kFeedPassword << "\n";
        unsetenv("MORVA_PASSWORD");
        ASSERT_TRUE(feed_.start(W6FEED_PATH, url(),
                                {"--user", "feed", "--password-file", dir_.file("feed.pw"), "--tls-ca",
                                 certs_.caCert(), "--rate", "200", "--quiet"}));
        ASSERT_TRUE(feed_.waitServing()) << feed_.logText() << router_.logText();
    }

    std::string url() const { return "nats://127.0.0.1:" + std::to_string(router_.port()); }

    // A plain session of `user`, as any program of that role would open.
    bool session(w6::feed::NatsSession &out, const std::string &user, const std::string &password)
    {
        w6::mq::ConnectSettings security;
        security.user = user;
        security.password = password;
        security.tls = true;
        security.tlsCa = certs_.caCert();
        security.host = "127.0.0.1";
        return out.connect(url(), user, 5000, security);
    }

    // Publishes to `subject` as `user` and tells whether the router refused
    // it, as the client hears it: a "permissions violation" error.
    bool refused(const std::string &user, const std::string &password, const std::string &subject)
    {
        w6::feed::NatsSession s;
        if (!session(s, user, password))
            return false;
        natsConnection_PublishString(s.connection(), subject.c_str(), "rogue");
        natsConnection_Flush(s.connection());
        return morva::test::waitUntil([&] {
            const char *text = nullptr;
            return natsConnection_GetLastError(s.connection(), &text) == NATS_NOT_PERMITTED && text != nullptr &&
                   std::string(text).find("Permissions Violation") != std::string::npos;
        }, 5s);
    }

    TempDir dir_;
    TestCertificates certs_{dir_.path()};
    SecureRouter router_{dir_.path()};
    morva::test::FeedProcess feed_;
};

// Replays DEMO_TRADES through the library as `reader` until it is online;
// the state text of its close in `state`.
class ReaderClient {
public:
    ReaderClient(uint16_t port, const std::string &ca)
    {
        EXPECT_EQ(mv_env_open("log=null;subsystems=mq,replclient"), MV_ERR_OK);
        std::string connUrl = "w6tcp://127.0.0.1:" + std::to_string(port) +
                              ";app_name=reader;user=reader;local_pass=" + kReaderPassword + ";tls_ca=" + ca;
        EXPECT_EQ(mv_conn_new(connUrl.c_str(), &conn_), MV_ERR_OK);
        EXPECT_EQ(mv_conn_open(conn_, nullptr), MV_ERR_OK);
        EXPECT_TRUE(pumpUntil([&] {
            uint32_t state = 0;
            return mv_conn_getstate(conn_, &state) == MV_ERR_OK && state == MV_STATE_ACTIVE;
        })) << "the reader connects over TLS";
    }
    ~ReaderClient()
    {
        mv_conn_close(conn_);
        mv_conn_destroy(conn_);
        mv_env_close();
    }

    bool pumpUntil(const std::function<bool()> &done)
    {
        return morva::test::stepUntil(done, [&] {
            mv_conn_process(conn_, 10, 0);
            return true;
        }, 30s);
    }

    // Opens DEMO_TRADES with `settings`, waits until online, closes it.
    bool replay(const std::string &settings, repl_test::Inbox &inbox)
    {
        mv_listener_t *listener = nullptr;
        if (mv_lsn_new(conn_, "w6repl://DEMO_TRADES", repl_test::Inbox::callback, &inbox, &listener) != MV_ERR_OK)
            return false;
        bool online = mv_lsn_open(listener, settings.c_str()) == MV_ERR_OK &&
                      pumpUntil([&] { return inbox.saw(MV_MSG_REPL_ONLINE); });
        mv_lsn_close(listener);
        mv_lsn_destroy(listener);
        return online;
    }

    mv_conn_t *conn_ = nullptr;
};

TEST_F(RolesTest, AReaderReadsReplaysResumesAndPostsRequests)
{
    ReaderClient reader(router_.port(), certs_.caCert());
    repl_test::Inbox first;
    ASSERT_TRUE(reader.replay("", first)) << router_.logText();
    EXPECT_GT(first.count(MV_MSG_REPLDATA), 0u);
    std::string state = first.state();
    ASSERT_FALSE(state.empty());
    repl_test::Inbox resumed;
    ASSERT_TRUE(reader.replay("replstate=" + state, resumed)) << router_.logText();
    for (int64_t rev : resumed.revisions("orders"))
        EXPECT_GT(rev, 0);

    // A request to a service and to the login service: both answered.
    w6::feed::NatsSession s;
    ASSERT_TRUE(session(s, "reader", kReaderPassword));
    natsMsg *answer = nullptr;
    ASSERT_EQ(natsConnection_RequestString(&answer, s.connection(), "w6.sys.login", "alice", 5000), NATS_OK);
    natsMsg_Destroy(answer);
    EXPECT_EQ(router_.logText().find("Permissions Violation"), std::string::npos) << router_.logText();
}

TEST_F(RolesTest, EachRoleIsRefusedWhatItMayNotDo)
{
    struct Case {
        const char *user;
        const char *password;
        const char *subject;
        bool refusedExpected;
    } cases[] = {
        // A reader writes nothing: no record, notice or scheme, no scheme
        // in the repository, no change to a stream.
        {"reader", kReaderPassword, "w6.DEMO_TRADES.0.1", true},
        {"reader", kReaderPassword, "w6.DEMO_TRADES.cleared", true},
        {"reader", kReaderPassword, "$KV.DERIX_MSGSCHEMA.orders", true},
        {"reader", kReaderPassword, "$JS.API.STREAM.PURGE.DEMO_TRADES", true},
        {"reader", kReaderPassword, "$JS.API.STREAM.DELETE.DEMO_TRADES", true},
        {"reader", kReaderPassword, "$JS.API.STREAM.CREATE.ROGUE", true},
        // The feed writes its streams but does not remove them or others'
        // consumers; that is the admin's.
        {"feed", kFeedPassword, "$JS.API.STREAM.DELETE.DEMO_TRADES", true},
        {"feed", kFeedPassword, "$JS.API.CONSUMER.DELETE.DEMO_TRADES.any", true},
        {"admin", kAdminPassword, "w6.ADMIN_TEST.x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(refused(c.user, c.password, c.subject), c.refusedExpected) << c.user << " " << c.subject;

    // Subscriptions: a reader may not listen on a service's requests (and
    // so may not see what others post) nor on the streams' subjects.
    for (const char *subject : {"w6.svc.demo_orders", "w6.sys.login", "w6.DEMO_TRADES.>"}) {
        w6::feed::NatsSession s;
        ASSERT_TRUE(session(s, "reader", kReaderPassword));
        natsSubscription *sub = nullptr;
        natsConnection_SubscribeSync(&sub, s.connection(), subject);
        natsConnection_Flush(s.connection());
        EXPECT_TRUE(morva::test::waitUntil([&] {
            const char *text = nullptr;
            return natsConnection_GetLastError(s.connection(), &text) == NATS_NOT_PERMITTED;
        }, 5s)) << subject;
        natsSubscription_Destroy(sub);
    }
}

// A platform login's password is checked by the router, and the login
// service (or anybody listening where it listens) hears the name only.
TEST_F(RolesTest, ALoginPasswordGoesToTheRouterOnly)
{
    w6::feed::NatsSession admin;
    ASSERT_TRUE(session(admin, "admin", kAdminPassword));
    natsSubscription *spy = nullptr;
    ASSERT_EQ(natsConnection_SubscribeSync(&spy, admin.connection(), "w6.sys.>"), NATS_OK);
    ASSERT_EQ(natsConnection_Flush(admin.connection()), NATS_OK);

    ASSERT_EQ(W6MQStartup(), W6ERR_OK);
    W6HCONN conn = nullptr;
    ASSERT_EQ(W6MQCreateConnection(&conn), W6ERR_OK);
    std::string connect = router_.connectString() + "user=reader;PASSWORD=" + kReaderPassword +
                          ";tls_ca=" + certs_.caCert();
    ASSERT_EQ(W6MQConnectEx2(conn, connect.c_str(), 0), W6ERR_OK) << router_.logText();
    uint32_t result = 99;
    EXPECT_EQ(W6MQLogin(conn, (std::string("reader:") + kReaderPassword).c_str(), &result), W6ERR_OK);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(W6MQLogin(conn, "reader:Pw-guess", &result), W6ERR_MQ_LOGIN_FAILED);
    W6MQDisconnect(conn);
    W6MQFreeConnection(conn);
    W6MQCleanup();

    std::string seen;
    natsMsg *msg = nullptr;
    while (natsSubscription_NextMsg(&msg, spy, 500) == NATS_OK) {
        seen += std::string(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg))) + "\n";
        natsMsg_Destroy(msg);
    }
    natsSubscription_Destroy(spy);
    EXPECT_EQ(seen, "reader\n") << "one login went out, by name";
}

TEST_F(RolesTest, AWrongPasswordOrAPlainClientGetsNothing)
{
    w6::feed::NatsSession s;
    EXPECT_FALSE(session(s, "reader", "Pw-guess")) << "a wrong password is refused";
    natsConnection *plain = nullptr;
    natsOptions *options = nullptr;
    ASSERT_EQ(natsOptions_Create(&options), NATS_OK);
    natsOptions_SetURL(options, url().c_str());
    natsOptions_SetUserInfo(options, "reader", kReaderPassword);
    natsOptions_SetTimeout(options, 2000);
    EXPECT_NE(natsConnection_Connect(&plain, options), NATS_OK) << "a password never travels in clear";
    natsConnection_Destroy(plain);
    natsOptions_Destroy(options);
}

} // namespace
} // namespace security_test
