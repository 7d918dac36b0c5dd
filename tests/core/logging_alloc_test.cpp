// The standard-error and class-log paths allocate nothing per message: this
// binary counts every operator new of the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/environment.h"
#include "env_fixture.h"
#include "test_objects.h"

namespace {

std::atomic<long> gAllocations{0};

} // namespace

void *operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The replaced operator new takes its memory from malloc, so free is the
// matching release; GCC cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

namespace {

class LoggingAllocations : public EnvTest {};

TEST_F(LoggingAllocations, ObjectLinesAndUserMessagesAllocateNothing)
{
    open("log=std;subsystems=");
    testobj::script().reset();
    mv_conn_t *conn = nullptr;
    ASSERT_EQ(testobj::factory().newConnection(*morva::Environment::current(), "tcon://h:1;name=c1", &conn),
              MV_ERR_OK);
    auto *object = dynamic_cast<morva::MorvaObj *>(conn);
    // Warm up: the user logger is made on its first use.
    mv_log_info("warm-up");

    FILE *saved = stderr;
    stderr = std::fopen("/dev/null", "w");
    long before = gAllocations.load();
    for (int i = 0; i < 100; ++i) {
        object->logInfo("open: connection open %d.", i);
        object->logPlatformFailure("process", "W6MQGetMsg", 0x6008);
        mv_log_info("user %s %d", "message", i);
        mv_log_errorstr("text");
    }
    long after = gAllocations.load();
    std::fclose(stderr);
    stderr = saved;

    EXPECT_EQ(after - before, 0);
    mv_conn_destroy(conn);
}

} // namespace
