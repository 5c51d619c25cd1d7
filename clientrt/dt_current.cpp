// The current date and time, moved by the thread's DBTODAY offset, and the DBCENTURY rule.
//
// Each thread evaluates DBTODAY once, on its first reading of the clock: the offset is the
// DBTODAY moment minus the clock at that time, kept as a DAY(9) TO SECOND interval.
#include "clientrt/datetime.h"

#include "clientrt/client_locale.h"
#include "clientrt/environment.h"
#include "clientrt/error_codes.h"
#include "clientrt/thread_state.h"
#include "oslib/tls_block.h"

#include <cstring>
#include <ctime>
#include <iterator>

namespace
{

// Reads the local clock as a datetime value, shifts it by a per-thread offset, and picks the
// century rule. dt_current settles the offset before it reads the clock, and that evaluation calls
// dt_current again for the unshifted time; flags in the thread state stop the recursion and
// remember the outcome. The clock source is one variable for the whole process, while the offset,
// the scratch digits and the century rule belong to a thread.
int64_t system_clock()
{
    return std::time(nullptr);
}

dt_clock_function clock_function = system_clock;

bool local_time(int64_t seconds, std::tm *local)
{
    const std::time_t clock = static_cast<std::time_t>(seconds);
#ifdef _WIN32
    const std::tm *converted = std::localtime(&clock); // the C runtime's buffer is per thread
    if (converted)
        *local = *converted;
    return converted != nullptr;
#else
    return localtime_r(&clock, local) != nullptr;
#endif
}

// The plain clock as YEAR TO FRACTION(5), through the thread's scratch digits.
int32_t read_clock(dt_value *result)
{
    std::tm local;
    if (!local_time(clock_function(), &local))
        return ERR_BAD_YEAR;
    const int year = local.tm_year + 1900;
    if (year < 1 || year > 9999)
        return ERR_BAD_YEAR;
    uint8_t *digits = tls_block.clock_digits;
    const int fields[] = {year / 100,    year % 100,   local.tm_mon + 1, local.tm_mday,
                          local.tm_hour, local.tm_min, local.tm_sec};
    std::memset(digits, 0, sizeof tls_block.clock_digits);
    for (size_t i = 0; i < std::size(fields); i++)
        digits[i] = static_cast<uint8_t>(fields[i]);
    result->qualifier = DT_YEAR_TO_FRACTION_5;
    // Exponent 7 puts the point after the seven date and time digits: 2024-03-05 14:07:09 is
    // stored as 20 24 03 05 14 07 09, and the zeros behind them are the fraction.
    return dec_from_digits(&result->value, DEC_POSITIVE, 7, digits, sizeof tls_block.clock_digits);
}

bool evaluate_offset(const char *text, dt_value *offset)
{
    dt_value wanted, now, now_in_seconds, difference;
    if (locale_env_ensure_init() != 0 || dt_from_text(text, &wanted, DT_YEAR_TO_SECOND, 1) != 0 ||
        dec_is_null(wanted.value))
        return false;
    // This nested call returns the plain clock because DBTODAY_EVALUATING is set. With a DBTODAY
    // moment of 2024-01-01 00:00:00 and a clock at 2024-01-03 12:00:00, the offset is minus 2 days
    // 12 hours, so a reading five minutes later gives 2024-01-01 00:05:00.
    if (dt_current(&now) != 0 || dt_extend(&now, &now_in_seconds, DT_YEAR_TO_SECOND) != 0)
        return false;
    const int16_t qualifier = dt_result_qualifier(DT_YEAR_TO_SECOND, DT_YEAR_TO_SECOND, '-', 0, 0);
    return dt_sub(&wanted, &now_in_seconds, &difference, qualifier) == 0 &&
           inv_convert(&difference, offset, DT_DAY_9_TO_SECOND) == 0;
}

// An invalid DBTODAY is ignored, and leaves no error behind.
void evaluate_dbtoday(lib_thread_state &state)
{
    state.dbtoday_flags &= ~(DBTODAY_EVALUATING | DBTODAY_OFFSET | DBTODAY_NONE);
    const char *text = env_get("DBTODAY");
    if (!text) {
        state.dbtoday_flags |= DBTODAY_NONE;
        return;
    }
    const int32_t error = state.last_error;
    state.dbtoday_flags |= DBTODAY_EVALUATING;
    const bool valid = evaluate_offset(text, &state.dbtoday_offset);
    state.dbtoday_flags &= ~DBTODAY_EVALUATING;
    state.dbtoday_flags |= valid ? DBTODAY_OFFSET : DBTODAY_NONE;
    state.last_error = error;
}

} // namespace

int32_t dt_current(dt_value *result)
{
    lib_thread_state *state = tstate_get();
    constexpr int32_t evaluated = DBTODAY_EVALUATING | DBTODAY_OFFSET | DBTODAY_NONE;
    if (state && !(state->dbtoday_flags & evaluated))
        evaluate_dbtoday(*state);
    if (const int32_t code = read_clock(result)) {
        *result = {DT_YEAR_TO_FRACTION_5, DEC_NULL_VALUE};
        return code;
    }
    if (!state || (state->dbtoday_flags & (DBTODAY_EVALUATING | DBTODAY_OFFSET)) != DBTODAY_OFFSET)
        return 0;
    // dt_add_interval writes over the result, so this copy serves as its first operand and, when
    // the sum fails, as the value handed back beside the error code.
    const dt_value clock = *result;
    if (const int32_t code = dt_add_interval(&clock, &state->dbtoday_offset, result)) {
        *result = clock;
        return code;
    }
    return 0;
}

char dbcentury_rule()
{
    char &rule = tls_block.dbcentury_rule;
    // Zero means not chosen yet. A DBCENTURY that is not one of the four letters leaves it zero,
    // so zero is returned and the next call looks the variable up again.
    if (!rule) {
        const char *value = env_get("DBCENTURY");
        if (!value)
            rule = 'R';
        else if (value[0] && !value[1] && std::strchr("PFCR", value[0]))
            rule = value[0];
    }
    return rule;
}

// A null clock restores the system one. An offset that a thread has already stored is not
// recomputed here.
dt_clock_function dt_set_clock(dt_clock_function clock)
{
    const dt_clock_function previous = clock_function;
    clock_function = clock ? clock : system_clock;
    return previous;
}
