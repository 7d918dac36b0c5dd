/*
 * Reads two kinds of JSON answer through one filter, successAnswer, which turns malformed text,
 * non-objects and error answers into a discarded value. Each reader then checks presence and type
 * before taking a member, so an unexpected shape gives false or nothing instead of an exception.
 */
#include "mq/jetstream_answers.h"

#include <nlohmann/json.hpp>

namespace w6::mq {
namespace {

constexpr std::string_view kAccountInfoType = "io.nats.jetstream.api.v1.account_info_response";

// The answer as a JSON object; a discarded value for anything else or for
// an error answer.
nlohmann::json successAnswer(std::string_view answer)
{
    // With exceptions switched off, malformed text parses to a discarded value, which the object
    // test then refuses.
    nlohmann::json value = nlohmann::json::parse(answer, nullptr, false);
    if (!value.is_object() || value.contains("error"))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

} // namespace

bool streamServiceAnswered(std::string_view answer)
{
    nlohmann::json value = successAnswer(answer);
    if (value.is_discarded())
        return false;
    auto type = value.find("type");
    return type != value.end() && type->is_string() && type->get_ref<const std::string &>() == kAccountInfoType;
}

std::optional<uint64_t> messageSequence(std::string_view answer)
{
    nlohmann::json value = successAnswer(answer);
    if (value.is_discarded())
        return std::nullopt;
    auto message = value.find("message");
    if (message == value.end() || !message->is_object())
        return std::nullopt;
    auto seq = message->find("seq");
    // Refuses negative numbers, fractions and numbers sent as strings.
    if (seq == message->end() || !seq->is_number_unsigned())
        return std::nullopt;
    return seq->get<uint64_t>();
}

} // namespace w6::mq
