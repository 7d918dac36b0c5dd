/*
 * Stands in for the user with canned dialog answers and a bounded wait that keeps events flowing.
 */
#include "scripted/scriptedrun.h"

#include <QApplication>
#include <QElapsedTimer>

#include <deque>
#include <memory>

namespace glintor {

ParamsPrompt ScriptedPrompt(std::vector<std::string> params)
{
    // Shared, so that copies of the prompt draw from one queue.
    auto left = std::make_shared<std::deque<std::string>>(params.begin(), params.end());
    return [left](const ParamsRequest &) {
        ParamsAnswer answer;
        if (!left->empty()) {
            answer.Params = left->front();
            left->pop_front();
        }
        return answer;
    };
}

bool RunEventsUntil(const std::function<bool()> &done, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one already true succeeds even with 0 ms.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace glintor
