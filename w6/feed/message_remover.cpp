/*
 * Deletes messages through the JetStream API by publishing one request per sequence and polling
 * for the replies. start() fills arrays that run parallel to the sequences, and the index into
 * them is the last token of each reply subject, so answers may come in any order. The caller then
 * repeats done(), which drains the replies, asks again where needed and is finished when open_
 * reaches 0.
 */
#include "feed/message_remover.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "feed/nats_code.h"
#include "w6sys.h"

namespace w6::feed {
namespace {

// How long the removals wait for their answers before they are asked again,
// and how often one removal is asked.
constexpr auto kAnswerWait = std::chrono::seconds(5);
constexpr int kMostTries = 5;
// The stream's answer when the message is not there (any more).
constexpr std::string_view kNotFound = "\"err_code\":10057";

bool removed(std::string_view answer)
{
    // "Not found" counts as success: a removal asked again after its first answer was lost meets
    // exactly that.
    return answer.find("\"success\":true") != std::string_view::npos ||
           answer.find(kNotFound) != std::string_view::npos;
}

} // namespace

MessageRemover::~MessageRemover()
{
    release();
}

void MessageRemover::release()
{
    if (sub_ != nullptr) {
        natsSubscription_Unsubscribe(sub_);
        natsSubscription_Destroy(sub_);
        sub_ = nullptr;
    }
}

uint32_t MessageRemover::start(natsConnection *nc, const std::string &stream, std::vector<uint64_t> sequences)
{
    if (nc == nullptr || stream.empty())
        return W6ERR_INVALID_ARGUMENT;
    // Drops the subscription of an earlier batch; with the new inbox below, its late answers
    // cannot be taken for this one's.
    release();
    nc_ = nc;
    subject_ = "$JS.API.STREAM.MSG.DELETE." + stream;
    natsInbox *inbox = nullptr;
    if (natsInbox_Create(&inbox) != NATS_OK)
        return W6ERR_NO_MEMORY;
    inbox_ = inbox;
    natsInbox_Destroy(inbox);
    sequences_ = std::move(sequences);
    tries_.assign(sequences_.size(), 0);
    states_.assign(sequences_.size(), State::Asked);
    // Set before the early return: an empty list leaves 0 here, and done() is true at once without
    // touching the null subscription.
    open_ = sequences_.size();
    if (sequences_.empty())
        return W6ERR_OK;
    std::string pattern = inbox_ + ".*";
    // Subscribed before the first request goes out, or early answers would find no listener.
    if (natsStatus s = natsConnection_SubscribeSync(&sub_, nc_, pattern.c_str()); s != NATS_OK)
        return codeOf(s);
    // No limits: thousands of answers may pile up between two polls, and the library drops
    // messages beyond its pending limits.
    natsSubscription_SetPendingLimits(sub_, -1, -1);
    askedAt_ = Clock::now();
    for (size_t i = 0; i < sequences_.size(); ++i) {
        if (uint32_t code = ask(i); code != W6ERR_OK)
            return code;
    }
    return W6ERR_OK;
}

// Index 3 with sequence 42 sends {"seq":42,"no_erase":true} and is answered on inbox_.3. Even a
// 20-digit sequence makes only 44 characters.
uint32_t MessageRemover::ask(size_t index)
{
    ++tries_[index];
    char body[64];
    int length = std::snprintf(body, sizeof body, "{\"seq\":%llu,\"no_erase\":true}",
                               static_cast<unsigned long long>(sequences_[index]));
    std::string reply = inbox_ + "." + std::to_string(index);
    return codeOf(natsConnection_PublishRequest(nc_, subject_.c_str(), reply.c_str(), body, length));
}

// False with W6ERR_OK means poll again; false with another code means a removal ran out of tries
// or could not be sent.
bool MessageRemover::done(uint32_t &code)
{
    code = W6ERR_OK;
    if (open_ == 0)
        return true;
    collect();
    if (open_ == 0)
        return true;
    // One clock serves the whole batch, and asking anything again restarts it for all. Refused
    // entries do not wait for it.
    bool overdue = Clock::now() - askedAt_ >= kAnswerWait;
    std::vector<size_t> again;
    for (size_t i = 0; i < states_.size(); ++i) {
        if (states_[i] == State::Refused || (overdue && states_[i] == State::Asked))
            again.push_back(i);
    }
    if (again.empty())
        return false;
    askedAt_ = Clock::now();
    for (size_t i : again) {
        if (tries_[i] >= kMostTries) {
            code = W6ERR_MQ_TIMEOUT;
            return false;
        }
        states_[i] = State::Asked;
        if (code = ask(i); code != W6ERR_OK)
            return false;
    }
    return false;
}

void MessageRemover::collect()
{
    int count = 0;
    if (natsSubscription_GetPending(sub_, &count, nullptr) != NATS_OK)
        return;
    // Takes only as many as were pending on entry, so a steady stream of answers cannot hold the
    // caller here.
    for (; count > 0; --count) {
        natsMsg *msg = nullptr;
        if (natsSubscription_NextMsg(&msg, sub_, 1) != NATS_OK)
            return;
        take(msg);
        natsMsg_Destroy(msg);
    }
}

void MessageRemover::take(natsMsg *msg)
{
    std::string_view subject = natsMsg_GetSubject(msg);
    std::string_view tail = subject.substr(subject.rfind('.') + 1);
    size_t index = 0;
    auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), index);
    // An entry asked twice may be answered twice; skipping Removed ones keeps open_ from being
    // counted down again.
    if (error != std::errc() || end != tail.data() + tail.size() || index >= states_.size() ||
        states_[index] == State::Removed)
        return;
    std::string_view answer(natsMsg_GetData(msg), static_cast<size_t>(natsMsg_GetDataLength(msg)));
    if (removed(answer)) {
        states_[index] = State::Removed;
        --open_;
    } else {
        states_[index] = State::Refused;
    }
}

} // namespace w6::feed
