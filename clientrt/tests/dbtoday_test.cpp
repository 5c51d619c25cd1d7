// The DBTODAY offset, with a clock that the test moves.
#include "clientrt/tests/datetime_samples.h"
#include "clientrt/tests/product_tree.h"
#include "locale/locale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <latch>

namespace
{

std::atomic<int64_t> now{1700000000};

int64_t test_clock()
{
    return now;
}

// The plain clock's reading as dt_current shows it.
std::string local_text(int64_t seconds)
{
    const std::time_t clock = static_cast<std::time_t>(seconds);
    const std::tm local = *std::localtime(&clock);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.00000", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string current()
{
    dt_value value;
    EXPECT_EQ(dt_current(&value), 0);
    EXPECT_EQ(value.qualifier, DT_YEAR_TO_FRACTION_5);
    return datetime_text(value);
}

class DbToday : public ProductTree
{
protected:
    DbToday() : previous_(dt_set_clock(test_clock))
    {
        now = 1700000000;
        set("DBCENTURY", nullptr);
        set("DBTODAY", nullptr);
    }
    ~DbToday() override { dt_set_clock(previous_); }

private:
    dt_clock_function previous_;
};

TEST_F(DbToday, UnsetLeavesThePlainClock)
{
    in_new_thread([] {
        EXPECT_EQ(current(), local_text(now));
        now += 86400 * 400 + 7;
        EXPECT_EQ(current(), local_text(now));
        EXPECT_EQ(tstate_get()->dbtoday_flags, DBTODAY_NONE);
    });
}

TEST_F(DbToday, TheSystemClockIsTheDefault)
{
    dt_set_clock(nullptr);
    in_new_thread([] {
        const int64_t before = std::time(nullptr);
        const std::string shown = current();
        const int64_t after = std::time(nullptr);
        EXPECT_TRUE(shown == local_text(before) || shown == local_text(after)) << shown;
    });
}

TEST_F(DbToday, MovesTheClockToItsMomentAndTimeGoesOn)
{
    set("DBTODAY", "2000-02-28 23:59:59");
    in_new_thread([] {
        EXPECT_EQ(current(), "2000-02-28 23:59:59.00000");
        now += 1;
        EXPECT_EQ(current(), "2000-02-29 00:00:00.00000");
        now += 86400;
        EXPECT_EQ(current(), "2000-03-01 00:00:00.00000");
        EXPECT_EQ(tstate_get()->dbtoday_flags, DBTODAY_OFFSET);
        EXPECT_EQ(tstate_get()->dbtoday_offset.qualifier, DT_DAY_9_TO_SECOND);
    });
}

TEST_F(DbToday, AnInvalidValueLeavesThePlainClockAndNoError)
{
    for (const char *text :
         {"2000-02-30 00:00:00", "2000-02-28 23:59:59x", "", "  ", "yesterday"}) {
        set("DBTODAY", text);
        in_new_thread([text] {
            tstate_set_error(0);
            EXPECT_EQ(current(), local_text(now)) << text;
            EXPECT_EQ(tstate_get_error(), 0) << text;
            EXPECT_EQ(tstate_get()->dbtoday_flags, DBTODAY_NONE) << text;
        });
    }
}

TEST_F(DbToday, ATwoDigitYearTakesItsCenturyFromDbcentury)
{
    zm_set_current_time(15, 6, 1998);
    set("DBTODAY", "99-01-01 00:00:00");
    for (const auto &[rule, expected] : {std::pair<const char *, const char *>{nullptr, "1999"},
                                         {"R", "1999"},
                                         {"P", "1899"},
                                         {"F", "1999"},
                                         {"C", "1999"}}) {
        set("DBCENTURY", rule);
        in_new_thread(
            [expected] { EXPECT_EQ(current().substr(0, 10), expected + std::string("-01-01")); });
    }
    zm_reset_time();
}

// Each thread evaluates DBTODAY on its first reading, and keeps what it found.
TEST_F(DbToday, EachThreadHasItsOwnOffset)
{
    set("DBTODAY", "2010-05-05 10:00:00");
    std::latch evaluated(1), changed(1);
    std::string first_before, first_after, second;
    std::thread earlier([&] {
#ifdef __SANITIZE_ADDRESS__
        const __lsan::ScopedDisabler per_thread_state_is_never_freed;
#endif
        first_before = current();
        evaluated.count_down();
        changed.wait();
        first_after = current();
    });
    evaluated.wait();
    set("DBTODAY", "1990-01-01 00:00:00");
    in_new_thread([&] { second = current(); });
    changed.count_down();
    earlier.join();
    EXPECT_EQ(first_before, "2010-05-05 10:00:00.00000");
    EXPECT_EQ(first_after, "2010-05-05 10:00:00.00000");
    EXPECT_EQ(second, "1990-01-01 00:00:00.00000");
}

TEST_F(DbToday, ExtendTakesMissingFieldsFromTheMovedClock)
{
    set("DBTODAY", "2004-07-09 08:07:06");
    in_new_thread([] {
        dt_value time_of_day, extended;
        ASSERT_EQ(dt_from_text("13:14", &time_of_day, dt_qualifier(4, DT_HOUR, DT_MINUTE), 1), 0);
        tstate_set_error(-1);
        ASSERT_EQ(dt_extend(&time_of_day, &extended, DT_YEAR_TO_FRACTION_3), 0);
        EXPECT_EQ(tstate_get_error(), 0);
        EXPECT_EQ(datetime_text(extended), "2004-07-09 13:14:00.000");
        dt_value month_day;
        ASSERT_EQ(dt_from_text("2000-02", &month_day, dt_qualifier(6, DT_YEAR, DT_MONTH), 1), 0);
        ASSERT_EQ(dt_extend(&month_day, &extended, DT_YEAR_TO_SECOND), 0);
        EXPECT_EQ(datetime_text(extended), "2000-02-01 00:00:00");
        ASSERT_EQ(dt_extend(&extended, &extended, dt_qualifier(4, DT_MONTH, DT_DAY)), 0);
        EXPECT_EQ(datetime_text(extended), "02-01");
    });
}

} // namespace
