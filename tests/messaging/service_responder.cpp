/*
 * Runs a small NATS service for the tests. start() stores the answer function, connects and
 * subscribes; from then on libnats calls onRequest() on a thread of its own. Each message is
 * turned into a Request, given to the answer function, recorded, and answered if it has a reply
 * subject. The test reads the record through requests() and requestCount(), which share a lock
 * with the callback. stop() releases the subscription before the connection.
 */
#include "messaging/service_responder.h"

#include <charconv>
#include <cstring>

#include "mq/subscription_release.h"

namespace messaging_test {
namespace {

// Header values carry their kind in front: "u:" unsigned, "s:" text.
std::optional<uint32_t> unsignedHeader(natsMsg *msg, const char *name)
{
    // "u:20" gives 20. Three characters are the least that hold the kind and a digit; a number
    // beyond 32 bits counts as no value.
    const char *value = nullptr;
    if (natsMsgHeader_Get(msg, name, &value) != NATS_OK || value == nullptr || std::strlen(value) < 3)
        return std::nullopt;
    uint32_t number = 0;
    const char *digits = value + 2;
    auto [end, error] = std::from_chars(digits, digits + std::strlen(digits), number);
    if (error != std::errc())
        return std::nullopt;
    return number;
}

std::string textHeader(natsMsg *msg, const char *name)
{
    // "s:desk" gives "desk". A bare "s:" gives an empty text, the same as a missing header.
    const char *value = nullptr;
    if (natsMsgHeader_Get(msg, name, &value) != NATS_OK || value == nullptr || std::strlen(value) < 2)
        return {};
    return value + 2;
}

} // namespace

std::string serviceSubject(const std::string &service)
{
    return "w6.svc." + service;
}

ServiceResponder::~ServiceResponder()
{
    stop();
}

bool ServiceResponder::start(const std::string &url, const std::string &subject, Answer answer)
{
    // Set before subscribing, because a request may arrive on another thread at once and answer_
    // is read without the lock.
    answer_ = std::move(answer);
    if (natsConnection_ConnectTo(&nc_, url.c_str()) != NATS_OK)
        return false;
    if (natsConnection_Subscribe(&sub_, nc_, subject.c_str(), onRequest, this) != NATS_OK)
        return false;
    return natsConnection_Flush(nc_) == NATS_OK;
}

void ServiceResponder::stop()
{
    if (sub_ != nullptr) {
        // The callback's closure is this object, so the subscription is ended while the object and
        // its connection still exist.
        w6::mq::drainAndRelease(sub_, 2000);
        sub_ = nullptr;
    }
    if (nc_ != nullptr) {
        natsConnection_Close(nc_);
        natsConnection_Destroy(nc_);
        nc_ = nullptr;
    }
}

void ServiceResponder::onRequest(natsConnection *nc, natsSubscription *, natsMsg *msg, void *closure)
{
    auto *self = static_cast<ServiceResponder *>(closure);
    Request request;
    request.type = unsignedHeader(msg, "W6_Type");
    request.category = textHeader(msg, "W6_Category");
    const auto *data = reinterpret_cast<const uint8_t *>(natsMsg_GetData(msg));
    request.body.assign(data, data + natsMsg_GetDataLength(msg));
    // Called outside the lock, so an answer that sleeps does not block requests() or
    // requestCount().
    Reply reply = self->answer_(request);
    {
        std::lock_guard<std::mutex> guard(self->lock_);
        // Recorded after the answer function has returned and before the reply goes out: whoever
        // sees the reply can also find the request.
        self->requests_.push_back(request);
    }
    const char *replyTo = natsMsg_GetReply(msg);
    // A one-way post has no reply subject, so nothing is sent even when the answer asks for it.
    if (reply.send && replyTo != nullptr && replyTo[0] != '\0') {
        natsMsg *answer = nullptr;
        natsMsg_Create(&answer, replyTo, nullptr, reinterpret_cast<const char *>(reply.body.data()),
                       static_cast<int>(reply.body.size()));
        if (reply.type)
            natsMsgHeader_Set(answer, "W6_Type", ("u:" + std::to_string(*reply.type)).c_str());
        if (!reply.category.empty())
            natsMsgHeader_Set(answer, "W6_Category", ("s:" + reply.category).c_str());
        natsConnection_PublishMsg(nc, answer);
        natsMsg_Destroy(answer);
    }
    // libnats leaves the message to the callback, which has to destroy it whether or not it
    // answered.
    natsMsg_Destroy(msg);
}

std::vector<Request> ServiceResponder::requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // Returns a copy made under the lock, so the caller can walk it while further requests come
    // in.
    return requests_;
}

size_t ServiceResponder::requestCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
}

} // namespace messaging_test
