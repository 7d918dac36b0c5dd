/*
 * Polls a condition between turns of Qt's event loop of about 20 ms, and offers a gate that thins
 * out costly conditions and can itself be the one polled.
 */
#include "endtoend/event_wait.h"

#include <QTest>

namespace endtoend {

bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is asked before the clock is, so even a zero timeout asks it once.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QTest::qWait(20);
    }
    return true;
}

std::function<bool()> atMostEvery(std::chrono::milliseconds period, std::function<bool()> check)
{
    auto next = std::chrono::steady_clock::now();
    // mutable because the closure carries next itself from call to call; a copy of the closure
    // counts its period apart.
    return [=]() mutable {
        const auto now = std::chrono::steady_clock::now();
        if (now < next)
            return false;
        next = now + period;
        return check();
    };
}

} // namespace endtoend
