// W6MQStartup / W6MQCleanup and W6ReplStartup / W6ReplCleanup.
//
// Each part keeps a start count: several users in one process (the gateway
// library and a test, two environments one after the other) may start and
// clean up independently, and the part stays up until the last cleanup.
// A cleanup without a start is refused instead of driving the count below
// zero, so an unbalanced caller cannot stop the part under another user.
#include "common/startup.h"

#include <mutex>

#include "common/fault_point.h"
#include "w6repl.h"
#include "w6sys.h"

namespace w6 {
namespace {

class StartCount {
public:
    void start()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
    }

    bool stop()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == 0)
            return false;
        --count_;
        return true;
    }

    bool started()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_ > 0;
    }

private:
    std::mutex lock_;
    unsigned long count_ = 0;
};

StartCount &mqCount()
{
    static StartCount count;
    return count;
}

StartCount &replCount()
{
    static StartCount count;
    return count;
}

} // namespace

bool mqStarted()
{
    return mqCount().started();
}

bool replStarted()
{
    return replCount().started();
}

} // namespace w6

extern "C" {

W6_API uint32_t W6MQStartup(void)
{
    W6_FAULT_POINT();
    w6::mqCount().start();
    return W6ERR_OK;
}

W6_API uint32_t W6MQCleanup(void)
{
    W6_FAULT_POINT();
    return w6::mqCount().stop() ? W6ERR_OK : W6ERR_NOT_STARTED;
}

W6_API uint32_t W6ReplStartup(void)
{
    W6_FAULT_POINT();
    w6::replCount().start();
    return W6ERR_OK;
}

W6_API uint32_t W6ReplCleanup(void)
{
    W6_FAULT_POINT();
    return w6::replCount().stop() ? W6ERR_OK : W6ERR_NOT_STARTED;
}

} // extern "C"
