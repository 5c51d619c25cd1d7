// A client connect's pacing: the clock, the share of the total time-out that each server gets, and
// what a failed attempt leads to (fail, try the same server again, or go on to the next one).
#include "asf/asf_requests.h"

#include <ctime>

namespace {

int64_t system_seconds()
{
    std::time_t now = std::time(nullptr);
    return now == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(now);
}

// Transport codes after which the same server may answer a little later.
bool transient(int32_t code)
{
    return code == -27001 || code == -25582 || code == -25580 || code == -908;
}

// Codes after which another server of the list may do better.
bool try_next(int32_t code)
{
    return code == -27000 || code == -25599 || code == -25588;
}

} // namespace

asf_clock_hooks asf_clock = {system_seconds};

int32_t asf_now(int32_t *out)
{
    int64_t now = asf_clock.now();
    int32_t seconds = now < 0 ? -1 : static_cast<int32_t>(now);
    if (out)
        *out = seconds;
    return seconds;
}

int32_t asf_connect_timeout_seconds(int32_t timeout_ms)
{
    if (timeout_ms < 0)
        return 15;
    return static_cast<int32_t>((static_cast<int64_t>(timeout_ms) + 999) / 1000);
}

int asf_retry_times(int32_t start, int32_t total, int32_t attempts, int32_t servers_left,
                    int32_t *attempt_start, int32_t *window, int32_t *sleep)
{
    if (!attempt_start || !window || !sleep)
        return ASF_E_LOCK;
    int32_t now = asf_now(attempt_start);
    if (now < 0 || now < start)
        return ASF_E_CLOCK;
    *window = 0;
    *sleep = 0;
    if (attempts > 0 && servers_left > 0 && total > 0) {
        int64_t remaining = static_cast<int64_t>(start) + total - now;
        if (remaining < 0)
            remaining = 0;
        int64_t share = (remaining + servers_left - 1) / servers_left;
        *window = static_cast<int32_t>(share);
        *sleep = static_cast<int32_t>((share + attempts - 1) / attempts);
    }
    return 0;
}

int asf_retry_decision(const asf_call_context *context, int32_t attempt_start, int32_t window,
                       int32_t *out_class)
{
    int32_t code = context->code;
    int32_t decided = ASF_RETRY_FAIL;
    int result = 0;
    if (code == 0) {
        decided = ASF_RETRY_DONE;
    } else if (code == ASF_CLASS_REFUSED) {
        decided = context->second_code == ASF_E_NO_SERVERS ? ASF_RETRY_NEXT : ASF_RETRY_FAIL;
    } else if (transient(code)) {
        int32_t now = asf_now(nullptr);
        if (now < 0 || now < attempt_start)
            result = ASF_E_CLOCK;
        else
            decided = static_cast<int64_t>(now) - attempt_start <= window ? ASF_RETRY_SAME
                                                                         : ASF_RETRY_NEXT;
    } else if (try_next(code)) {
        decided = ASF_RETRY_NEXT;
    }
    if (out_class)
        *out_class = decided;
    return result;
}
