// Waiting in the tests that drive Glintor's windows with the event loop
// running.
#pragma once

#include <QTest>

namespace glintor::testing {

// Lets the event loop (and so the tool's timer) run until `done` holds, at
// most `ms`; whether it came to hold.
template <typename Condition>
bool RunUntil(Condition done, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        QTest::qWait(20);
    }
    return done();
}

} // namespace glintor::testing
