// Fault injection points of the platform functions (see testing.h).
#pragma once

#include <atomic>
#include <cstdint>

namespace w6 {

#ifdef W6_NO_FAULT_INJECTION

// The installed library: no rules and no counting; the compiler drops the
// checks.
class FaultPoint {
public:
    explicit constexpr FaultPoint(const char *) {}
    FaultPoint(const FaultPoint &) = delete;
    FaultPoint &operator=(const FaultPoint &) = delete;
    bool hit(uint32_t &) { return false; }
};

#else

// One per platform function: counts its calls and tells whether a test rule
// makes this call fail.  Cheap when no rule is armed: one relaxed increment
// and one relaxed load.
class FaultPoint {
public:
    explicit FaultPoint(const char *function);
    FaultPoint(const FaultPoint &) = delete;
    FaultPoint &operator=(const FaultPoint &) = delete;

    // Counts the call; true (and the code) when a rule makes it fail.
    bool hit(uint32_t &code);

    const char *function() const { return function_; }
    uint32_t calls() const { return calls_.load(std::memory_order_relaxed); }
    void resetCalls() { calls_.store(0, std::memory_order_relaxed); }

private:
    const char *function_;
    std::atomic<uint32_t> calls_{0};
};

#endif

} // namespace w6

// First statement of a platform function that returns a code.
#define W6_FAULT_POINT()                                                       \
    do {                                                                       \
        static ::w6::FaultPoint w6FaultPoint_(__func__);                       \
        uint32_t w6FaultCode_ = 0;                                             \
        if (w6FaultPoint_.hit(w6FaultCode_))                                   \
            return w6FaultCode_;                                               \
    } while (0)

// For functions whose failure answer is not the code itself.
#define W6_FAULT_POINT_ANSWER(answer)                                          \
    do {                                                                       \
        static ::w6::FaultPoint w6FaultPoint_(__func__);                       \
        uint32_t w6FaultCode_ = 0;                                             \
        if (w6FaultPoint_.hit(w6FaultCode_))                                   \
            return (answer);                                                   \
    } while (0)
