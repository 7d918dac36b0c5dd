/*
 * Steps the router connection and judges the link by the state it finds before each step. An
 * active state ends an outage; the first other state after a working link records the loss, and
 * tries to reopen then spread out. The steady clock paces the tries, while the wall clock only
 * supplies the time shown.
 */
#include "linkkeeper.h"

#include "objectstatus.h"
#include "resulttext.h"

#include <algorithm>

namespace glintor {

uint32_t TLinkKeeper::Step(Clock::time_point now, std::chrono::system_clock::time_point wall, TStepAction &action)
{
    const int state = connection_.GetState();
    if (state == MV_STATE_ACTIVE) {
        worked_ = true;
        downSince_.reset();
        delay_ = std::chrono::milliseconds(0);
    } else if (worked_ && !Down()) {
        lost("the router link was lost", now, wall);
    }
    // Only a closed connection waits out the pause; in other states it is still stepped, so a link
    // that is coming back is not held up.
    if (Down() && state == MV_STATE_CLOSED && now < retryAt_) {
        action = saNone;
        return MV_ERR_TIMEOUT;
    }
    const uint32_t result = connection_.Step(0, action);
    // Each open during an outage sets the next pause, whatever its result. If it works, the next
    // step that finds the connection active clears the pause.
    if (Down() && action == saOpen) {
        if (result != MV_ERR_OK)
            reason_ = "the router cannot be reached: " + ResultText(result);
        retryLater(now);
    }
    // Re-establishing the link runs on the client library's own thread; there
    // is nothing more to do in this tick.
    if (Down() && action == saWait && result == MV_ERR_OK)
        return MV_ERR_TIMEOUT;
    return result;
}

void TLinkKeeper::lost(const std::string &reason, Clock::time_point now, std::chrono::system_clock::time_point wall)
{
    downSince_ = wall;
    reason_ = reason;
    // The first try comes at once: a link that only blinked is back fast.
    retryAt_ = now;
    delay_ = std::chrono::milliseconds(0);
}

void TLinkKeeper::retryLater(Clock::time_point now)
{
    // The pauses run 500, 1000, 2000 and 4000 ms, then stay at 4000.
    delay_ = delay_.count() == 0 ? kFirstRetry : std::min(delay_ * 2, kLastRetry);
    retryAt_ = now + delay_;
}

std::string TLinkKeeper::Text(Clock::time_point now) const
{
    if (!Down()) {
        const int state = connection_.GetState();
        return state == MV_STATE_ACTIVE ? "online" : state == MV_STATE_OPENING ? "connecting" : "not connected";
    }
    // Rounded up, so 200 ms left reads as 1 s; a try already due is clamped to zero.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(std::max(retryAt_ - now, Clock::duration(0)));
    return "disconnected since " + ClockText(*downSince_) + ": " + reason_ + "; " +
           (wait.count() > 0 ? "next try in " + std::to_string(wait.count()) + " s" : std::string("trying again"));
}

} // namespace glintor
