/*
 * testing.h - fault injection for tests of code built on the platform.
 *
 * w6test_fail("W6MQGetMsg", 0x6008, 1) makes the next call of W6MQGetMsg
 * return 0x6008 without doing anything; later calls behave normally again.
 */
#ifndef W6_TESTING_H
#define W6_TESTING_H

#include <stdint.h>

#include "w6sys.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Makes the platform function `function` (its exact name) fail with `code`
 * for its next `times` calls (0 removes the rule).  For functions that
 * return no code (W6IniIsOpened, W6IniCustGetStr, W6BCDIIGetType,
 * W6SchemeEqualSchemesEx) the failure answer is 0; for W6SysSNPrintf and
 * W6SysMPrintf it is -1 (or `code` for an all-"%.*Z" W6SysMPrintf).
 */
W6_API void w6test_fail(const char *function, uint32_t code, uint32_t times);

/** Lets the failure start only after `skip` normal calls of the function. */
W6_API void w6test_fail_after(const char *function, uint32_t skip, uint32_t code, uint32_t times);

/** Removes every rule. */
W6_API void w6test_reset(void);

/** Number of calls of `function` since the last reset (counted whether they failed or not). */
W6_API uint32_t w6test_calls(const char *function);

/**
 * Number of replies that arrived for `conn` and wait for W6MQGetMsg to run
 * their callbacks (0 for no live connection): a test that wants replies
 * queued before it pumps waits for this instead of for a while.
 */
W6_API uint32_t w6test_queued_replies(W6HCONN conn);

#ifdef __cplusplus
}
#endif

#endif /* W6_TESTING_H */
