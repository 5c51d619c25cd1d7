/*
 * Formats time records through test locales and compares text, length and error number. Most tests
 * build a table of Case rows and hand it to run(), which calls format() for each row and, where
 * text is expected, also checks that the expansion estimate is no smaller than the result. The
 * locales supply what varies: English names, eras with their own digits, other calendars and
 * locale data that refers to itself. A result of 0 can be an empty text or a failure, so the error
 * word is cleared before a call whose error is examined.
 */
#include "locale/locale.h"
#include "locale/tests/hook_fixtures.h"
#include "locale/tests/time_support.h"
#include "locale/zm_ftime.h"
#include "testsupport/locale_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace
{

using test::TimeLocale;

// `text` is empty whenever `result` is 0, so `error` tells an empty text from a failure.
struct Formatted {
    std::string text;
    int result;
    int32_t error;
};

Formatted format(zm_locale *locale, const std::string &fmt, const zm_time_record &r,
                 int capacity = 200)
{
    locale->error = 0;
    // Eight bytes more than the call is told of, so the limit it has to keep is the capacity
    // argument and not the end of the string.
    std::string out(static_cast<size_t>(capacity) + 8, '\x7F');
    const int result = zm_mbsftime(locale, out.data(), capacity, fmt.c_str(), &r);
    return {result > 0 ? out.substr(0, static_cast<size_t>(result)) : "", result, locale->error};
}

// The longest text that the format can give is never below what it gives.
void expect_expansion_covers(zm_locale *locale, const std::string &fmt, const Formatted &f)
{
    // A lower bound only: the estimate counts the longest name a conversion can give, not the one
    // this record gives.
    const int bytes = zm_mbsfmtexpand(locale, 1, fmt.c_str());
    EXPECT_GE(bytes, static_cast<int>(f.text.size())) << fmt;
}

// The record is held by value, so a row can carry a copy with a single field changed. An empty
// `text` expects success with nothing written, and `error` is read only when there is no text.
struct Case {
    const char *format;
    zm_time_record time;
    std::optional<std::string> text; // none: fails with `error`
    int32_t error;
};

void run(zm_locale *locale, const Case *cases, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.format);
        const Formatted f = format(locale, c.format, c.time);
        if (c.text) {
            EXPECT_EQ(f.text, *c.text);
            EXPECT_EQ(f.result, static_cast<int>(c.text->size()));
            expect_expansion_covers(locale, c.format, f);
        } else {
            // A failure gives 0 and no partial length; the estimate is not asked for here.
            EXPECT_EQ(f.result, 0);
            EXPECT_EQ(f.error, c.error);
        }
    }
}

TEST(TimeFormat, PlainConversions)
{
    test::TestLocale english(test::time_locale(TimeLocale::english));
    const zm_time_record t = time_record(1998, 6, 5, 9, 5, 7, 123456);
    // Years count from 1900, so 8100 is the first with five digits. The other two records have one
    // purpose each: a day below 1, and a Sunday at noon for %I, %u and %w.
    zm_time_record bad_day = t, bad_year = t, noon = time_record(2024, 12, 29, 12, 0, 0);
    bad_day.day = 0;
    bad_year.year = 8100; // the year 10000
    // Precision adds zeros to a number ("%.2e" gives 05) but cuts a name ("%.3B" gives Jun). For
    // %F a digit after the letter limits the places, 3 giving 123, and 7 is refused. 29 December
    // 2024 is day 364 of 366. The last width does not fit 32 bits and fails with 45.
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", t, "1998-06-05 09:05:07", 0},
        {"%a %A %b %h %B %p", t, "Fri Friday Jun Jun June AM", 0},
        {"%e|%.2e|%3e|%-3d|%03d", t, " 5|05|  5|05 |005", 0},
        {"%I %I %u %w %j", noon, "12 12 07 00 364", 0},
        {"%R %H:%M %T", t, "9:5 09:05 9:5:7", 0},
        {"%F3 %F %.8F %iF %iF2 %10F", t, "123 123456 12345600 .123456 .12     123456", 0},
        {"%C %g %y %D", t, "19 19 98 06/05/98", 0},
        {"%iY %iy %10Y|%-6B|%.3B|%%%n%t", t, "1998 98       1998|June  |Jun|%\n\t", 0},
        {"%c|%x|%X|%r", t, "Fri Jun  5 09:05:07 1998|06/05/98|09:05:07|09:05:07 AM", 0},
        {"%Ey %EC%Od", t, "98 1905", 0}, // no eras, no alternative digits: plain conversions
        {"", t, "", 0},
        {"%d", bad_day, std::nullopt, ZM_EDAY},
        {"%Y", bad_year, std::nullopt, ZM_EYEAR},
        {"%", t, std::nullopt, ZM_ECONVERSION},
        {"%Q", t, std::nullopt, ZM_ECONVERSION},
        {"%iQ", t, std::nullopt, ZM_ECONVERSION},
        {"%F7", t, std::nullopt, ZM_ECONVERSION},
        {"%99999999999d", t, std::nullopt, 45},
    };
    run(english, cases, std::size(cases));

    zm_time_record hour = t;
    // Each record is t with one field out of range, so the error must name that field. Months and
    // days of the year count from 0, which makes 12 and 366 the first values too large.
    hour.hour = 24;
    zm_time_record minute = t, second = t, week = t, yday = t, month = t, fraction = t;
    minute.minute = 60;
    second.second = 62;
    week.week_day = 7;
    yday.year_day = 366;
    month.month = 12;
    fraction.microsecond = 1000000;
    const Case ranges[] = {
        {"%H", hour, std::nullopt, ZM_EHOUR},     {"%p", hour, std::nullopt, ZM_EHOUR},
        {"%M", minute, std::nullopt, ZM_EMINUTE}, {"%S", second, std::nullopt, ZM_ESECOND},
        {"%a", week, std::nullopt, ZM_EWEEKDAY},  {"%j", yday, std::nullopt, ZM_EYEARDAY},
        {"%B", month, std::nullopt, ZM_EMONTH},   {"%F", fraction, std::nullopt, ZM_EFRACTION},
        {"%T", second, std::nullopt, ZM_ESECOND}, // the second is tested before the hour
    };
    run(english, ranges, std::size(ranges));
}

TEST(TimeFormat, CapacityAndTerminator)
{
    test::TestLocale english(test::time_locale(TimeLocale::english));
    const zm_time_record t = time_record(1998, 6, 5);
    // Even an empty text needs room for its terminator, so capacity 0 fails where the empty format
    // succeeded above.
    Formatted f = format(english, "", t, 0);
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.error, ZM_ETOOSMALL);
    f = format(english, "%Y", t, 4); // the terminator needs a fifth
    EXPECT_EQ(f.error, ZM_ETOOSMALL);
    f = format(english, "%Y", t, 5);
    EXPECT_EQ(f.text, "1998");

    // 128 characters and the terminator fill a wide buffer of 129, in 128 and more bytes.
    const std::string fmt(128, 'x');
    for (int capacity : {127, 128, 129, 300}) {
        f = format(english, fmt, t, capacity);
        EXPECT_EQ(f.result, capacity > 128 ? 128 : 0) << capacity;
    }
    // A long format goes to the heap.
    const std::string long_format = std::string(300, 'y') + "%Y";
    // 300 letters and four digits of the year; 400 leaves enough room, so that the length of the
    // format alone is tested.
    f = format(english, long_format, t, 400);
    EXPECT_EQ(f.result, 304);
}

TEST(TimeFormat, WideEntryPoint)
{
    test::TestLocale english(test::time_locale(TimeLocale::english));
    const zm_time_record t = time_record(2000, 1, 1, 23, 59, 59);
    const zm_wchar fmt[] = {'%', 'Y', '/', '%', 'B', 0};
    zm_wchar out[32];
    // "2000/January" has 12 values, the J at index 5 and the terminator at 12, which is not
    // counted.
    ASSERT_EQ(zm_wcsftime(english, out, 32, fmt, &t), 12);
    EXPECT_EQ(out[5], 'J');
    EXPECT_EQ(out[12], 0u);
    // Four digits and the slash make 5, and the longest month name adds 9, whatever the date. The
    // second argument may be 1; with 2 the answer is -1.
    EXPECT_EQ(zm_wcsfmtexpand(english, 1, fmt), 5 + 9); // "September"
    EXPECT_EQ(zm_wcsfmtexpand(english, 2, fmt), -1);
    english->error = 0;
    EXPECT_EQ(zm_wcsftime(english, out, 32, nullptr, &t), 0);
    EXPECT_EQ(english->error, ZM_ENOFORMAT);
}

// A two-byte digit: A3, then B0 plus the value, so 8 is A3 B8. The argument must be 0 to 9.
const std::string D(int digit)
{
    return std::string("\xA3") + static_cast<char>('\xB0' + digit);
}

TEST(TimeFormat, ErasAndAlternativeDigits)
{
    test::TestLocale eras(test::time_locale(TimeLocale::eras));
    const std::string heisei = "\xCA\xBF\xC0\xAE", showa = "\xBE\xBC\xCF\xC2", year = "\xC7\xAF";
    const zm_time_record t = time_record(1990, 1, 5, 0, 7);
    // Era years turn on the anniversary: 5 January 1990 is still year 01, and the 8th opens 02.
    // With %05OM one column is left over, too narrow for a zero, while %06OM has two and gets one.
    // %OD ends in the year of the century, 12 for 2012, whereas %Oy gives the era year.
    const Case cases[] = {
        {"%Ey", time_record(1990, 1, 5), "01", 0},
        {"%Ey", time_record(1990, 1, 8), "02", 0},
        {"%EC|%Eg", t, heisei + "|H", 0},
        {"%EC%Ey", time_record(1989, 1, 7), showa + "63",
         0}, // the closed era's last day, before its anniversary
        {"%EY", t, heisei + "01" + year, 0},
        {"%Om", time_record(1990, 8, 5), D(0) + D(8), 0},
        {"%OH", t, D(0) + D(0), 0},
        {"%Oe", t, " " + D(5), 0},
        // Width in columns: two-column digits, then blanks or whole copies of the zero.
        {"%OM|%4OM|%-5OM|%05OM|%06OM", t,
         D(0) + D(7) + "|" + D(0) + D(7) + "|" + D(0) + D(7) + " | " + D(0) + D(7) + "|" + D(0) +
             D(0) + D(7),
         0},
        {"%OD", time_record(2012, 11, 25), D(1) + D(1) + "/" + D(2) + D(5) + "/" + D(1) + D(2), 0},
        {"%Oy", time_record(1990, 3, 1), D(0) + D(2), 0}, // the era year
        {"%Ex", t, heisei + "01" + year + D(0) + D(1) + "\xB7\xEE" + D(0) + D(5) + "\xC6\xFC", 0},
        {"%EC", time_record(1926, 12, 24), std::nullopt, 9},
        {"%EQ", t, std::nullopt, ZM_ECONVERSION},
        {"%OQ", t, std::nullopt, ZM_ECONVERSION},
    };
    run(eras, cases, std::size(cases));
}

TEST(TimeFormat, OtherCalendars)
{
    test::TestLocale hebrew(test::time_locale(TimeLocale::hebrew));
    test::TestLocale islamic(test::time_locale(TimeLocale::islamic));
    test::TestLocale arabic(test::time_locale(TimeLocale::arabic));
    // The 113th day is three months of 30 days and 23 more. The second date lies in a leap year,
    // which has the extra month Adar II, and the third is a new year's day.
    const Case hebrew_cases[] = {
        {"%d %B %Y %j", time_record(2000, 1, 1), "23 Tevet 5760 113", 0},
        {"%d %B %Y", time_record(2024, 4, 1), "22 Adar II 5784", 0},
        {"%d %B %Y", time_record(2023, 9, 16), "01 Tishri 5784", 0},
    };
    run(hebrew, hebrew_cases, std::size(hebrew_cases));
    const Case islamic_cases[] = {
        {"%d %B %Y %a", time_record(2000, 1, 1), "25 Ramadan 1420 Sat", 0}};
    run(islamic, islamic_cases, std::size(islamic_cases));
    EXPECT_EQ(format(arabic, "%Y", time_record(2000, 1, 1)).result, 0);
    // A caller's month that no calendar has: formatting fails instead of reading past a table.
    zm_time_record bad = time_record(2000, 1, 1);
    bad.month = 40;
    EXPECT_EQ(format(hebrew, "%Y", bad).result, 0);
}

// Mends: locale data that names itself, one alternative digit, any record words.
TEST(TimeFormat, LocaleDataCannotMisbehave)
{
    test::TestLocale nested(test::time_locale(TimeLocale::self_nested));
    const zm_time_record t = time_record(1998, 6, 5);
    // The capacity is large so that the failure comes from the nesting and not from lack of room.
    // The estimate has to return as well, without running round for ever.
    for (const char *fmt : {"%c", "%x", "%EY", "%Ec", "%Ex"}) {
        SCOPED_TRACE(fmt);
        const Formatted f = format(nested, fmt, t, 100000);
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(f.error, ZM_ECONVERSION);
        EXPECT_GE(zm_mbsfmtexpand(nested, 1, fmt), 0);
    }
    test::TestLocale one_digit(test::time_locale(TimeLocale::one_digit));
    // A single alternative digit cannot write a number, so the plain digits and their padding are
    // used.
    EXPECT_EQ(format(one_digit, "%Om %Oe %Oy", time_record(1998, 6, 5)).text, "06  5 98");
    test::TestLocale english(test::time_locale(TimeLocale::english));
    EXPECT_EQ(format(english, "%Oy", time_record(1998, 6, 5)).text, "98");
    // With alternative digits and no eras %Oy is the year of the century; an era year below 0
    // has no digits.
    test::LocaleDescription no_eras = test::time_locale(TimeLocale::eras);
    no_eras.file_name = "ja_jp.noeras";
    no_eras.time.eras.clear();
    no_eras.time.era_date_format = no_eras.time.era_date_time_format = "";
    test::TestLocale digits(no_eras);
    EXPECT_EQ(format(digits, "%Oy", time_record(1998, 6, 5)).text, D(9) + D(8));
    test::LocaleDescription negative = test::time_locale(TimeLocale::eras);
    negative.file_name = "ja_jp.negative";
    // The era starts on 8 January 1989 with year -5 and counts up, so June 1990, in its second
    // year, is -4. %Ey can write that as "-04"; the alternative digits have no sign, so %Oy fails.
    negative.time.eras = {"+:-5:1989/01/08:+*:N:n:%Ey"};
    test::TestLocale below_zero(negative);
    EXPECT_EQ(format(below_zero, "%Ey", time_record(1990, 6, 5)).text, "-04");
    const Formatted f = format(below_zero, "%Oy", time_record(1990, 6, 5));
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.error, ZM_EYEAR);

    zm_time_record extreme;
    for (int32_t value : {INT32_MIN, INT32_MAX, -1}) {
        int32_t *words = reinterpret_cast<int32_t *>(&extreme);
        // Overwrites the record as twelve 32-bit words, so it must be at least that large. The
        // results are ignored: the calls only have to return without reading outside their tables.
        for (int i = 0; i < 12; i++)
            words[i] = value;
        for (test::TestLocale *locale : {&english, &nested, &one_digit}) {
            for (const char *fmt : {"%y%iy%D%c%x%X%r%e%Ey%Oy%OD%F%iF", "%Y", "%B"})
                format(*locale, fmt, extreme);
        }
    }
}

} // namespace
