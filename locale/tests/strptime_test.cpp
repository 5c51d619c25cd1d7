/*
 * Feeds text to the date parser in several locales and compares the filled record, or the error
 * number, with what is expected. The table-driven tests pass their rows to run, which starts each
 * row from a fresh copy of one record and hands it to parse; parse itself checks that a failure
 * leaves the record as it was. The last test works the other way round: it formats swept dates as
 * wide text and parses that text back. The error number lives in the locale, so it has to be read
 * before the same locale parses again.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/tests/time_support.h"
#include "locale/zm_ftime.h"
#include "locale/zm_ptime.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

using test::TimeLocale;

// Parses into `r`; the error, 0 on success (which must consume the whole input).
int32_t parse(zm_locale *locale, const std::string &input, const std::string &format,
              zm_time_record &r, int rule = 'C')
{
    // Cleared first, because a number left by an earlier call on this locale would otherwise be
    // reported for a failure that sets none.
    locale->error = 0;
    const zm_time_record before = r;
    const char *end = zm_mbsptime(locale, input.c_str(), format.c_str(), &r, rule);
    if (!end) {
        EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << "changed on failure";
        // A null end with no error number becomes -1, which keeps it apart from the 0 of success.
        // The tables below expect -1 for days that their month does not have, such as 30 Tevet.
        return locale->error ? locale->error : -1;
    }
    // Unread input fails the test here, yet 0 is still returned, so the caller goes on to compare
    // the fields.
    EXPECT_EQ(end, input.c_str() + input.size()) << input;
    return 0;
}

// Years are written in full and months from 1, but year_day counts from 0, so 31 December 1999 has
// 364. With a non-zero error the result fields are not read, and those rows simply hold zeros.
struct Case {
    const char *input, *format;
    int rule;
    int32_t error;
    int year, month, day, hour, minute, week_day, year_day; // of the result; -1 not checked
};

// An unexpected error number leaves this function at once, so the rows after it are not run; a
// wrong field is only noted and the loop goes on.
void run(zm_locale *locale, const zm_time_record &start, const Case *cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.format) + " on " + c.input);
        zm_time_record r = start;
        ASSERT_EQ(parse(locale, c.input, c.format, r, c.rule), c.error);
        if (c.error)
            continue;
        // The record counts years from 1900 and months from 0: 99 and 11 become 1999 and 12 here.
        // The order must match that of want below, since the two arrays are compared by index.
        const int got[] = {r.year + 1900, r.month + 1, r.day,     r.hour,
                           r.minute,      r.week_day,  r.year_day};
        const int want[] = {c.year, c.month, c.day, c.hour, c.minute, c.week_day, c.year_day};
        for (int k = 0; k < 7; k++)
            if (want[k] != -1) {
                EXPECT_EQ(got[k], want[k]) << "field " << k;
            }
    }
}

TEST(TimeParse, EdgeCases)
{
    test::TestLocale english(test::time_locale(TimeLocale::english));
    FixedDate today(15, 6, 1998);
    // Its date differs from the fixed one above, so a result shows where a missing field came
    // from: "mar" gives March 2000, with the year of this record.
    const zm_time_record start = time_record(2000, 1, 1, 8, 30);
    // The rows come in contrasting groups. "05" is 2005 under rule C and 1905 under P. "12" stays
    // hour 12 by itself, but with "am" it becomes 0, and "7 PM" becomes 19. "10 05" fits "%2H%M",
    // while "1005" fails with "%H %M" because the hour takes 1005 as one number. A weekday that
    // contradicts the date is an error: 31 December 1999 was a Friday, so "Mon" is refused and
    // "Fri" accepted.
    const Case cases[] = {
        {"31/12/1999", "%d/%m/%Y", 'C', 0, 1999, 12, 31, 8, 30, 5, 364},
        {"05", "%y", 'C', 0, 2005, -1, -1, -1, -1, -1, -1},
        {"05", "%y", 'P', 0, 1905, -1, -1, -1, -1, -1, -1},
        {"12 am", "%I %p", 'C', 0, 2000, -1, -1, 0, -1, -1, -1},
        {"12", "%I", 'C', 0, -1, -1, -1, 12, -1, -1, -1},
        {"7 PM", "%I %p", 'C', 0, -1, -1, -1, 19, -1, -1, -1},
        {"mar", "%b", 'C', 0, 2000, 3, -1, -1, -1, -1, -1},
        {"MARCH 3", "%b %d", 'C', 0, 2000, 3, 3, -1, -1, -1, -1},
        {"10:05", "%H%M", 'C', ZM_EPMINUTE, 0, 0, 0, 0, 0, 0, 0},
        {"10   -5", "%H-%M", 'C', 0, -1, -1, -1, 10, 5, -1, -1}, // blanks before a literal
        {"10 05", "%H %M", 'C', 0, -1, -1, -1, 10, 5, -1, -1},
        {"1005", "%H %M", 'C', ZM_EHOUR, 0, 0, 0, 0, 0, 0, 0}, // no width: all the digits
        {"10 05", "%2H%M", 'C', 0, -1, -1, -1, 10, 5, -1, -1},
        {"20000", "%Y", 'C', ZM_EPNOERA, 0, 0, 0, 0, 0, 0, 0},
        {"0", "%j", 'C', ZM_EYEARDAY, 0, 0, 0, 0, 0, 0, 0},
        {"Mon 31/12/1999", "%a %d/%m/%Y", 'C', ZM_EPWEEKDAY, 0, 0, 0, 0, 0, 0, 0},
        {"Fri 31/12/1999", "%a %d/%m/%Y", 'C', 0, 1999, 12, 31, -1, -1, 5, 364},
        {"1998", "%iy", 'C', 0, 1998, -1, -1, -1, -1, -1, -1},
        {"98", "%iy", 'C', 0, 1998, -1, -1, -1, -1, -1, -1},
        {"31/02/1999", "%d/%m/%Y", 'C', ZM_EPDAY, 0, 0, 0, 0, 0, 0, 0},
        {"+5", "%d", 'C', ZM_EPDAY, 0, 0, 0, 0, 0, 0, 0},
        {"13", "%m", 'C', ZM_EMONTH, 0, 0, 0, 0, 0, 0, 0},
        {"x", "%Q", 'C', ZM_ECONVERSION, 0, 0, 0, 0, 0, 0, 0},
        {"12:00:00 PM", "%r", 'C', 0, -1, -1, -1, 12, 0, -1, -1},
        {"12/25/98 .5", "%D %iF", 'C', 0, 1998, 12, 25, -1, -1, -1, -1},
    };
    run(english, start, cases, std::size(cases));
    // Case has no column for microseconds, so fractions are checked by hand from here on. The
    // digits count from the left: ".25" is 250000.
    zm_time_record r = start;
    ASSERT_EQ(parse(english, ".25", "%iF", r), 0);
    EXPECT_EQ(r.microsecond, 250000);
    ASSERT_EQ(parse(english, "12345", "%F3%M", r), 0); // three digits, then the minute
    EXPECT_EQ(r.microsecond, 123000);
    EXPECT_EQ(r.minute, 45);
    // The seventh digit is read, or parse would complain of unread input, but it is dropped from
    // the value and not rounded in.
    ASSERT_EQ(parse(english, "1234567", "%F", r), 0);
    EXPECT_EQ(r.microsecond, 123456);
}

// Mends: formats that name themselves, a single alternative digit, digits past a field's range.
TEST(TimeParse, LocaleDataCannotMisbehave)
{
    test::TestLocale nested(test::time_locale(TimeLocale::self_nested));
    test::TestLocale one_digit(test::time_locale(TimeLocale::one_digit));
    test::TestLocale eras(test::time_locale(TimeLocale::eras));
    zm_time_record r = time_record(2000, 1, 1);
    for (const char *format : {"%c", "%x", "%Ec", "%Ex"})
        EXPECT_EQ(parse(nested, "1998", format, r), ZM_ECONVERSION) << format;
    ASSERT_EQ(parse(one_digit, "07/05", "%Om/%Od", r), 0); // O is skipped
    // July, counted from 0.
    EXPECT_EQ(r.month, 6);
    const std::string nine = "\xA3\xB9";
    // The number is far beyond 32 bits, so it must end in the day's own range error and not wrap
    // round to some valid day.
    EXPECT_EQ(parse(eras,
                    nine + nine + nine + nine + nine + nine + nine + nine + nine + nine + nine,
                    "%Od", r),
              ZM_EDAY);
    EXPECT_EQ(parse(eras, "\xA3\xB3\xA3\xB1", "%Od", r), 0);
    EXPECT_EQ(r.day, 31);
}

// Fields that the input does not give come from the caller's date in the locale's calendar.
TEST(TimeParse, OtherCalendars)
{
    test::TestLocale hebrew(test::time_locale(TimeLocale::hebrew));
    test::TestLocale islamic(test::time_locale(TimeLocale::islamic));
    const zm_time_record start = time_record(2024, 4, 1); // 22 Adar II 5784
    // A time alone keeps 1 April 2024. "1 Adar I" names no year and takes 5784 from the start
    // date, which gives 10 February 2024. Tevet has 29 days, so its 30th is refused.
    const Case hebrew_cases[] = {
        {"10:30", "%H:%M", 'C', 0, 2024, 4, 1, 10, 30, -1, -1},
        {"23 Tevet 5760", "%d %B %Y", 'C', 0, 2000, 1, 1, -1, -1, -1, -1},
        {"1 Adar I", "%d %B", 'C', 0, 2024, 2, 10, -1, -1, -1, -1},
        {"30 Tevet 5784", "%d %B %Y", 'C', -1, 0, 0, 0, 0, 0, 0, 0},
    };
    run(hebrew, start, hebrew_cases, std::size(hebrew_cases));
    // A caller's record without a date: the input alone gives it.
    zm_time_record empty = {};
    ASSERT_EQ(parse(hebrew, "23 Tevet 5760", "%d %B %Y", empty), 0);
    // Stored as years since 1900, so this is 2000.
    EXPECT_EQ(empty.year, 100);
    // Safar has 29 days in this calendar, so its 30th is refused in the same way as 30 Tevet
    // above.
    const Case islamic_cases[] = {
        {"25 Ramadan 1420", "%d %B %Y", 'C', 0, 2000, 1, 1, -1, -1, -1, -1},
        {"30 Safar 1420", "%d %B %Y", 'C', -1, 0, 0, 0, 0, 0, 0, 0},
        {"08:00", "%H:%M", 'C', 0, 2024, 4, 1, 8, 0, -1, -1},
    };
    run(islamic, start, islamic_cases, std::size(islamic_cases));
}

// What the formatter writes, the parser reads back, across the years and in each calendar.
TEST(TimeParse, RoundTrips)
{
    test::TestLocale english(test::time_locale(TimeLocale::english));
    test::TestLocale eras(test::time_locale(TimeLocale::eras));
    test::TestLocale hebrew(test::time_locale(TimeLocale::hebrew));
    test::TestLocale islamic(test::time_locale(TimeLocale::islamic));
    FixedDate today(15, 6, 1998);
    // The bounds are Gregorian years. 1949 to 2047 reaches 49 years to either side of the fixed
    // 1998. Hebrew years run 3761 ahead late in the year, so 6238 ends in 9999. The Islamic count
    // begins during 622, which makes 623 the first year wholly inside it.
    const struct {
        zm_locale *locale;
        const char *format;
        int first_year, last_year;
        bool era_years = false;
    } sweeps[] = {
        {english, "%Y-%m-%d %H:%M:%S", 1, 9999},
        {english, "%c", 1, 9999},
        {english, "%x %X", 1949, 2047}, // the years that the century rule brings back
        {eras, "%Om/%Od %OH:%OM:%OS %Y", 1, 9999},
        {eras, "%Ex", 1927, 9999, true},
        {hebrew, "%Y-%m-%d %H:%M:%S", 2, 6238}, // Hebrew years up to 9999
        {hebrew, "%d %B %Y %H:%M", 2, 6238},
        {islamic, "%Y-%m-%d %H:%M:%S", 623, 9999},
        {islamic, "%d %B %Y", 623, 9999},
    };
    for (const auto &sweep : sweeps) {
        SCOPED_TRACE(sweep.format);
        int checked = 0;
        // As 37 leaves 1 when divided by 12, the month moves on by one with every year visited.
        for (int year = sweep.first_year; year <= sweep.last_year; year += 37) {
            for (int step = 0; step < 3; step++) {
                // The day stays within 1 to 28 and so exists in every month, February included.
                // Year 1 gives 8 February, 19 July and 2 December for the three steps.
                const int month = 1 + (year + 5 * step) % 12, day = 1 + (year * 7 + step * 11) % 28;
                const zm_time_record original = time_record(year, month, day, (year + step) % 24,
                                                            (year * 3) % 60, (year * 7) % 60);
                zm_wchar text[200];
                // The format is widened character by character, which suits plain ASCII only. The
                // temporary string lives until the call returns, so its c_str() stays valid for
                // that long.
                const int length =
                    zm_wcsftime(sweep.locale, text, 200,
                                std::basic_string<zm_wchar>(
                                    sweep.format, sweep.format + std::strlen(sweep.format))
                                    .c_str(),
                                &original);
                ASSERT_GT(length, 0) << year << "-" << month << "-" << day;
                // The predicted size must be an upper bound for the text really written; a larger
                // prediction is fine.
                EXPECT_GE(zm_mbsfmtexpand(sweep.locale, 1, sweep.format), length);
                // No sweep visits 1970, so a year that the parser failed to set would show up as a
                // difference.
                zm_time_record back = time_record(1970, 1, 1);
                const std::basic_string<zm_wchar> format(sweep.format,
                                                         sweep.format + std::strlen(sweep.format));
                const zm_wchar *end = zm_wcsptime(sweep.locale, text, format.c_str(), &back, 'C');
                ASSERT_EQ(end, text + length)
                    << year << "-" << month << "-" << day << " error " << sweep.locale->error;
                EXPECT_EQ(back.year, original.year);
                EXPECT_EQ(back.month, original.month);
                EXPECT_EQ(back.day, original.day);
                // The hour is compared only if the format writes one: H directly, or c and X
                // through the locale's own formats. Otherwise back still holds the hour it started
                // with.
                if (std::strchr(sweep.format, 'H') || std::strchr(sweep.format, 'c') ||
                    std::strchr(sweep.format, 'X')) {
                    EXPECT_EQ(back.hour, original.hour);
                }
                if (sweep.locale == english.get()) {
                    EXPECT_EQ(back.week_day, original.week_day);
                    EXPECT_EQ(back.year_day, original.year_day);
                }
                checked++;
            }
        }
        // Guards against a sweep that compares nothing. The shortest one visits 1949, 1986 and
        // 2023, three dates each, so it reaches 9.
        EXPECT_GT(checked, 3);
    }
}

} // namespace
