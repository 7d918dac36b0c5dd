// Reading the stream service's JSON answers: only a real success answer
// counts, whatever else the text happens to contain.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mq/jetstream_answers.h"

namespace {

// One answer text and what both readers must make of it. The two expectations are independent: an
// answer that carries a message's sequence is still no sign that the service is up, so such rows
// expect false together with a number.
struct AnswerCase {
    const char *what;
    std::string answer;
    bool serviceUp;
    std::optional<uint64_t> sequence;
};

// Most rows differ from a good answer in one point. The largest sequence is 2^64 - 1, which a
// reader going through a double would round to 2^64. The cut-off text already shows the digits 12,
// yet yields nothing, because the object around them never closes.
const AnswerCase kAnswers[] = {
    {"account information", R"({"type":"io.nats.jetstream.api.v1.account_info_response","streams":2})", true,
     std::nullopt},
    {"account information refused",
     R"({"type":"io.nats.jetstream.api.v1.account_info_response","error":{"code":503,"description":"off"}})", false,
     std::nullopt},
    {"another answer type", R"({"type":"io.nats.jetstream.api.v1.stream_info_response"})", false, std::nullopt},
    {"type named only in a value", R"({"type":"x","note":"account_info_response"})", false, std::nullopt},
    {"message",
     R"({"type":"io.nats.jetstream.api.v1.stream_msg_get_response","message":{"subject":"a.r.t","seq":42}})", false,
     42},
    {"largest sequence", R"({"message":{"seq":18446744073709551615}})", false, UINT64_MAX},
    {"no such message",
     R"({"type":"io.nats.jetstream.api.v1.stream_msg_get_response","error":{"code":404,"err_code":10037}})", false,
     std::nullopt},
    {"seq outside the message", R"({"seq":7,"message":{"subject":"a.r.t"}})", false, std::nullopt},
    {"negative seq", R"({"message":{"seq":-3}})", false, std::nullopt},
    {"fractional seq", R"({"message":{"seq":3.5}})", false, std::nullopt},
    {"seq as text", R"({"message":{"seq":"3"}})", false, std::nullopt},
    {"seq named in data", R"({"message":{"data":"\"seq\":9"}})", false, std::nullopt},
    {"cut off", R"({"message":{"seq":12)", false, std::nullopt},
    {"not an object", R"([{"message":{"seq":1}}])", false, std::nullopt},
    {"empty", "", false, std::nullopt},
};

TEST(JetStreamAnswer, ReadsOnlySuccessAnswers)
{
    for (const AnswerCase &c : kAnswers) {
        SCOPED_TRACE(c.what);
        // Every row goes through both readers, so a text meant for one also shows that the other
        // rejects it.
        EXPECT_EQ(w6::mq::streamServiceAnswered(c.answer), c.serviceUp);
        EXPECT_EQ(w6::mq::messageSequence(c.answer), c.sequence);
    }
}

} // namespace
