// The demo feed's order service given a request whose text fields fill
// their whole width without a terminator: it answers, and reads no byte
// past a field (the sanitizer build of the feed aborts on such a read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/demo_schemes.h"
#include "feed/nats_session.h"
#include "feed/wire_body.h"
#include "mq/subject_names.h"
#include "scheme/record_layout.h"
#include "support/feed_process.h"
#include "support/nats_server.h"

namespace security_test {
namespace {

TEST(FeedInput, ARequestWithoutTerminatorsIsAnsweredWithinItsBuffer)
{
    morva::test::NatsServer server;
    ASSERT_TRUE(server.start()) << server.logText();
    morva::test::FeedProcess feed;
    ASSERT_TRUE(feed.start(W6FEED_PATH, server.url(), {"--quiet"}));
    ASSERT_TRUE(feed.waitServing()) << feed.logText();

    w6::Scheme scheme = w6::feed::orderServiceScheme();
    const w6::SchemeTable *addOrder = nullptr;
    for (const w6::SchemeTable &table : scheme.tables) {
        const std::string *id = table.findCustom("msgid");
        if (id != nullptr && *id == std::to_string(w6::feed::kAddOrder))
            addOrder = &table;
    }
    ASSERT_NE(addOrder, nullptr);
    std::vector<uint8_t> data(w6::layoutRecord(*addOrder).size, 'A');
    std::vector<uint8_t> body = w6::feed::encodeBody(*addOrder, data, w6::feed::BodyForm::Raw);

    w6::feed::NatsSession client;
    ASSERT_TRUE(client.connect(server.url(), "client"));
    for (int round = 0; round < 3; ++round) {
        natsMsg *request = nullptr;
        std::string subject = w6::mq::serviceSubject(w6::feed::kOrderService);
        ASSERT_EQ(natsMsg_Create(&request, subject.c_str(), nullptr, reinterpret_cast<const char *>(body.data()),
                                 static_cast<int>(body.size())),
                  NATS_OK);
        natsMsgHeader_Set(request, "W6_Type", ("u:" + std::to_string(w6::feed::kAddOrder)).c_str());
        natsMsg *reply = nullptr;
        EXPECT_EQ(natsConnection_RequestMsg(&reply, client.connection(), request, 10000), NATS_OK)
            << "round " << round << "\n" << feed.logText();
        natsMsg_Destroy(reply);
        natsMsg_Destroy(request);
    }
}

} // namespace
} // namespace security_test
