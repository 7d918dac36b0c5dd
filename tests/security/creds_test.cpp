// A credentials file against a router in operator mode: an operator, its
// accounts and users made at test time (tests/security/make_creds.py).  The
// router checks the user's JWT against the account it trusts and the
// signature of its greeting against the JWT's key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "security/secure_router.h"
#include "w6_local/temp_dir.h"
#include "w6sys.h"

namespace security_test {
namespace {

class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(W6MQStartup(), W6ERR_OK); }
    void TearDown() override { W6MQCleanup(); }
};

TEST_F(CredentialsTest, OnlyACredentialsFileTheRouterTrustsSignsIn)
{
    TempDir dir;
    ASSERT_EQ(std::system(("/usr/bin/python3 " MAKE_CREDS_SCRIPT " " + dir.path()).c_str()), 0);
    SecureRouter router(dir.path());
    ASSERT_TRUE(router.startFile(dir.file("router.conf"))) << router.logText();
    struct Case {
        const char *credentials; // the connect string's tail
        uint32_t code;
    } cases[] = {
        {"creds=good.creds", W6ERR_OK},
        {"creds=stranger.creds", W6ERR_MQ_LOGIN_FAILED},   // a user of an account the router does not know
        {"creds=mismatched.creds", W6ERR_MQ_LOGIN_FAILED}, // the seed does not match the JWT
        {"", W6ERR_MQ_LOGIN_FAILED},                       // no credentials at all
    };
    for (const Case &c : cases) {
        std::string tail = c.credentials;
        if (!tail.empty())
            tail.insert(tail.find('=') + 1, dir.path() + "/");
        W6HCONN conn = nullptr;
        ASSERT_EQ(W6MQCreateConnection(&conn), W6ERR_OK);
        EXPECT_EQ(W6MQConnectEx2(conn, (router.connectString() + tail).c_str(), 0), c.code)
            << c.credentials << "\n" << router.logText();
        W6MQDisconnect(conn);
        W6MQFreeConnection(conn);
    }
}

} // namespace
} // namespace security_test
