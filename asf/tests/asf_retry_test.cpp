// The connect's time-out in seconds, the per-server window and sleep, and the retry decision, on a
// clock the test sets.
#include "asf/asf_requests.h"

#include <gtest/gtest.h>

namespace
{

int64_t clock_value;
int64_t test_clock() { return clock_value; }

struct Clock : testing::Test {
    asf_clock_hooks saved = asf_clock;
    Clock() { asf_clock.now = test_clock; }
    ~Clock() override { asf_clock = saved; }
};

TEST(ConnectTimeout, NegativeIsFifteenSecondsAndMillisecondsRoundUp)
{
    const struct { int32_t ms, seconds; } cases[] = {
        {-1, 15}, {-30000, 15}, {0, 0}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {0x7fffffff, 2147484},
    };
    for (auto c : cases)
        EXPECT_EQ(asf_connect_timeout_seconds(c.ms), c.seconds) << c.ms;
}

TEST_F(Clock, RetryTimesShareTheRemainingTime)
{
    const struct { int32_t now, total, attempts, servers, window, sleep; } cases[] = {
        {1000, 30, 2, 3, 10, 5},  // 3 servers, 30 s, 2 attempts
        {1004, 30, 2, 3, 9, 5},   // 26 s left: rounded up
        {1010, 30, 2, 2, 10, 5},  // the rest for the servers left
        {1040, 30, 2, 1, 0, 0},   // past the end: nothing left
        {1000, 15, 1, 1, 15, 15},
        {1000, 30, 0, 3, 0, 0},   // no attempts, no servers or no time: no window
        {1000, 30, 2, 0, 0, 0},
        {1000, 0, 2, 3, 0, 0},
    };
    for (auto c : cases) {
        clock_value = c.now;
        int32_t start = -1, window = -1, sleep = -1;
        ASSERT_EQ(asf_retry_times(1000, c.total, c.attempts, c.servers, &start, &window, &sleep),
                  0);
        EXPECT_EQ(start, c.now);
        EXPECT_EQ(window, c.window) << c.now << ' ' << c.servers;
        EXPECT_EQ(sleep, c.sleep) << c.now << ' ' << c.servers;
    }
}

TEST_F(Clock, RetryTimesRefuseABadClockAndNullOuts)
{
    int32_t start, window, sleep;
    clock_value = 999;
    EXPECT_EQ(asf_retry_times(1000, 30, 2, 3, &start, &window, &sleep), ASF_E_CLOCK);
    clock_value = -1;
    EXPECT_EQ(asf_retry_times(1000, 30, 2, 3, &start, &window, &sleep), ASF_E_CLOCK);
    EXPECT_EQ(asf_retry_times(1000, 30, 2, 3, nullptr, &window, &sleep), ASF_E_LOCK);
}

TEST_F(Clock, RetryDecisionByCode)
{
    // Attempt started at 1000 with a 10-second window.
    const struct { int32_t code, second, now, decided, result; } cases[] = {
        {0, 0, 1000, ASF_RETRY_DONE, 0},
        {ASF_CLASS_REFUSED, ASF_E_NO_SERVERS, 1000, ASF_RETRY_NEXT, 0},
        {ASF_CLASS_REFUSED, -951, 1000, ASF_RETRY_FAIL, 0},
        {-27001, 0, 1004, ASF_RETRY_SAME, 0}, // class 2 after 4 seconds: the same server again
        {-908, 0, 1010, ASF_RETRY_SAME, 0},   // the window's last second
        {-25580, 0, 1011, ASF_RETRY_NEXT, 0}, // the window is spent
        {-25582, 0, 999, ASF_RETRY_FAIL, ASF_E_CLOCK}, // the clock ran backwards
        {-27000, 0, 1000, ASF_RETRY_NEXT, 0},
        {-25599, 0, 1000, ASF_RETRY_NEXT, 0},
        {-25588, 0, 1000, ASF_RETRY_NEXT, 0},
        {-406, 12, 1000, ASF_RETRY_FAIL, 0},
        {ASF_CLASS_MODULE, -5000, 1000, ASF_RETRY_FAIL, 0},
    };
    for (auto c : cases) {
        clock_value = c.now;
        asf_call_context context{};
        context.code = c.code;
        context.second_code = c.second;
        int32_t decided = -1;
        EXPECT_EQ(asf_retry_decision(&context, 1000, 10, &decided), c.result) << c.code;
        EXPECT_EQ(decided, c.decided) << c.code << ' ' << c.now;
    }
}

} // namespace
