// A datastream whose consumer is lost goes on from where it is.  On a
// cluster a consumer dies with its node, or loses messages when its leader
// moves; the client library tells of it (heartbeats missed, a gap in the
// delivered count), and so does the delivered count itself.  A new
// consumer then starts right after the last message processed: what the
// old one queued is dropped with its target id, and what the new one sends
// again is dropped by the position, so nothing is lost or repeated.
#include <algorithm>
#include <chrono>

#include "repl/datastream.h"
#include "repl/stream_layout.h"

namespace w6::repl {
namespace {

// How long a lost consumer is tried again (while a cluster elects a new
// leader for the stream) before the datastream fails with event 4 and the
// client reopens from its resume data.
constexpr auto kRecoveryTime = std::chrono::seconds(10);
constexpr auto kFirstRecoveryPause = std::chrono::milliseconds(200);
constexpr auto kLastRecoveryPause = std::chrono::milliseconds(3200);
// How long a trouble report waits for the router to answer before the
// consumer is made again anyway: longer than the pings take to find a hung
// router, which fails the datastream with its link instead.
constexpr auto kLinkCheckTime = std::chrono::seconds(5);
constexpr auto kLinkCheckStep = std::chrono::milliseconds(50);

} // namespace

uint32_t Datastream::startConsumer(uint64_t sequence)
{
    return consumer_.start(*conn_, name_, filter_, sequence, this, replicas_);
}

void Datastream::recoverConsumer(std::chrono::steady_clock::time_point noticed)
{
    if (phase_ != Phase::Streaming || conn_ == nullptr)
        return;
    consumer_.stop();
    // A lost link fails every datastream of the connection (event 4): the
    // client resumes from its positions once it is back.
    if ((conn_->core()->status() & W6MQ_STATUS_ROUTER_UP) == 0)
        return;
    bool first = !recovering_;
    if (first) {
        recovering_ = true;
        recoveryDeadline_ = noticed + kRecoveryTime;
        recoveryPause_ = kFirstRecoveryPause;
    }
    // The first attempt is made at once.  A later one that could not end
    // before the deadline is not begun; event 4 comes when the time is up,
    // not before and not an attempt later.
    auto attempt = std::chrono::milliseconds(conn_->settings().timeoutMs);
    auto now = std::chrono::steady_clock::now();
    if (!first && now + attempt > recoveryDeadline_) {
        if (now < recoveryDeadline_) {
            conn_->wakeAt(targetId_, mq::LinkCore::kConsumerTrouble, recoveryDeadline_);
            return;
        }
        recovering_ = false;
        fail(W6REPL_EVENT_LINK_LOST, W6ERR_REPL_CONSUMER_LOST, false);
        return;
    }
    if (startConsumer(resume_.position + 1) == W6ERR_OK) {
        recovering_ = false;
        return;
    }
    // The next attempt comes through the pump, which goes on meanwhile,
    // each after a longer pause: a router slow to make consumers is not
    // asked ever faster.  The last one begins early enough to end in time.
    now = std::chrono::steady_clock::now();
    auto next = std::min(now + recoveryPause_, recoveryDeadline_ - attempt);
    conn_->wakeAt(targetId_, mq::LinkCore::kConsumerTrouble, next > now ? next : recoveryDeadline_);
    recoveryPause_ = std::min(recoveryPause_ * 2, kLastRecoveryPause);
}

// Missed heartbeats mean a consumer that died, a router that hangs, or a
// router that paused for a moment under load.  Making a new consumer asks
// the router and waits for it on the pumping thread, so that is done only
// once the router has answered since the report; a hung router is left to
// the pings, which fail every datastream of the link within seconds (event
// 4) instead of holding the pump.  A consumer that delivered again
// meanwhile came through the pause and is kept: replacing it would replay
// from its position, and on a loaded router one replacement would bring
// the next.
void Datastream::checkLinkThenRecover(uint32_t report)
{
    if (phase_ != Phase::Streaming || conn_ == nullptr) {
        checkingLink_ = false;
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (report != 0) {
        if (report != static_cast<uint32_t>(NATS_MISSED_HEARTBEAT))
            onlyHeartbeats_ = false;
        if (checkingLink_)
            return; // its wake-up is queued already
        checkingLink_ = true;
        onlyHeartbeats_ = report == static_cast<uint32_t>(NATS_MISSED_HEARTBEAT);
        answersBefore_ = conn_->core()->probeAnswers();
        arrivalsBefore_ = consumer_.arrivals();
        checkSince_ = now;
        conn_->askRouter();
    } else if (conn_->core()->probeAnswers() != answersBefore_ || now - checkSince_ >= kLinkCheckTime) {
        checkingLink_ = false;
        if (onlyHeartbeats_ && consumer_.running() && consumer_.arrivals() != arrivalsBefore_)
            return;
        recoverConsumer(checkSince_);
        return;
    }
    conn_->wakeAt(targetId_, mq::LinkCore::kConsumerTrouble, now + kLinkCheckStep);
}

void Datastream::deniedConsumer()
{
    if (phase_ == Phase::Streaming)
        fail(W6REPL_EVENT_LINK_LOST, W6ERR_MQ_PERMISSION_DENIED, false);
}

} // namespace w6::repl
