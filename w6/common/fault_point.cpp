/*
 * Makes chosen platform functions fail on request and counts their calls. Rules and points share
 * one locked table and are both found by function name, so a rule may be set before its function
 * has first run. A call counts itself, then takes the lock only while armed is set. Whatever adds
 * or removes rules must therefore also update armed.
 */
#include "common/fault_point.h"

#include <map>
#include <mutex>
#include <string>

#include "testing.h"

namespace w6 {
namespace {

struct Rule {
    uint32_t skip = 0;
    uint32_t code = 0;
    uint32_t times = 0;
};

struct FaultTable {
    std::mutex lock;
    std::map<std::string, Rule> rules;
    std::map<std::string, FaultPoint *> points;
    std::atomic<bool> armed{false};
};

FaultTable &table()
{
    static FaultTable *t = new FaultTable; // never destroyed: points outlive static destruction
    return *t;
}

} // namespace

FaultPoint::FaultPoint(const char *function) : function_(function)
{
    FaultTable &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.points[function_] = this;
}

bool FaultPoint::hit(uint32_t &code)
{
    calls_.fetch_add(1, std::memory_order_relaxed);
    FaultTable &t = table();
    if (!t.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.rules.find(function_);
    // Another function's rule may have set armed, or this one's may have ended before the lock was
    // taken.
    if (it == t.rules.end())
        return false;
    Rule &rule = it->second;
    if (rule.skip > 0) {
        --rule.skip;
        return false;
    }
    // The code is copied out first, because the erase below destroys the rule.
    code = rule.code;
    // With skip 2 and times 1, two calls pass, the third fails and the rule is gone.
    if (--rule.times == 0) {
        t.rules.erase(it);
        t.armed.store(!t.rules.empty(), std::memory_order_release);
    }
    return true;
}

} // namespace w6

extern "C" {

W6_API void w6test_fail_after(const char *function, uint32_t skip, uint32_t code, uint32_t times)
{
    if (function == nullptr)
        return;
    w6::FaultTable &t = w6::table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Zero removes the rule and is never stored, as the countdown in hit would wrap around from
    // it.
    if (times == 0)
        t.rules.erase(function);
    else
        t.rules[function] = w6::Rule{skip, code, times};
    t.armed.store(!t.rules.empty(), std::memory_order_release);
}

W6_API void w6test_fail(const char *function, uint32_t code, uint32_t times)
{
    w6test_fail_after(function, 0, code, times);
}

W6_API void w6test_reset(void)
{
    w6::FaultTable &t = w6::table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.rules.clear();
    t.armed.store(false, std::memory_order_release);
    // The points stay in the table, since each registers only once, when it is constructed.
    for (auto &entry : t.points)
        entry.second->resetCalls();
}

W6_API uint32_t w6test_calls(const char *function)
{
    if (function == nullptr)
        return 0;
    w6::FaultTable &t = w6::table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.points.find(function);
    return it == t.points.end() ? 0 : it->second->calls();
}

} // extern "C"
