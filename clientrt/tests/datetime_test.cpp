// Date-time and interval values, checked against the standard library's proleptic calendar.
#include "clientrt/tests/datetime_samples.h"
#include "clientrt/tests/product_tree.h"
#include "locale/locale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <latch>
#include <random>

namespace
{

using namespace std::chrono;

constexpr int16_t DAY_8_TO_SECOND = dt_qualifier(14, DT_DAY, DT_SECOND);
constexpr int16_t YEAR_4_TO_MONTH = dt_qualifier(6, DT_YEAR, DT_MONTH);

// Text of an interval may start with '-'.
dt_value parse(const std::string &text, int16_t qualifier, int datetime = 1)
{
    const bool negative = !datetime && !text.empty() && text[0] == '-';
    dt_value value;
    EXPECT_EQ(dt_from_text(text.c_str() + negative, &value, qualifier, datetime), 0) << text;
    if (negative)
        value.value.sign = DEC_NEGATIVE;
    return value;
}

std::string moment_text(sys_seconds moment)
{
    const sys_days day = floor<days>(moment);
    const year_month_day date(day);
    const hh_mm_ss time(moment - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), long(time.hours().count()),
                  long(time.minutes().count()), long(time.seconds().count()));
    return text;
}

std::string interval_text(seconds span, int day_digits)
{
    const bool negative = span < seconds{0};
    const seconds size = negative ? -span : span;
    const hh_mm_ss time(size % days{1});
    char text[40];
    std::snprintf(text, sizeof text, "%s%0*lld %02ld:%02ld:%02ld", negative ? "-" : "", day_digits,
                  static_cast<long long>(size / days{1}), long(time.hours().count()),
                  long(time.minutes().count()), long(time.seconds().count()));
    return text;
}

sys_seconds random_moment(std::mt19937 &random)
{
    const int first = sys_days(year{1} / 1 / 1).time_since_epoch().count();
    const int last = sys_days(year{9999} / 12 / 31).time_since_epoch().count();
    return sys_days(days{first + static_cast<int>(random() % (last - first + 1))}) +
           seconds{random() % 86400};
}

TEST(DateTimeText, ParsesFieldsAndRefusesWhatDoesNotFit)
{
    const int16_t fraction_3 = dt_qualifier(3, DT_FRACTION, 13);
    const int16_t month_to_day = dt_qualifier(4, DT_MONTH, DT_DAY);
    const struct {
        const char *text;
        int16_t qualifier;
        int32_t code;
        const char *expected;
    } cases[] = {
        {"2000-02-28 23:59:59", DT_YEAR_TO_SECOND, 0, "2000-02-28 23:59:59"},
        {"  2000-2-8 3:4:5 \t", DT_YEAR_TO_SECOND, 0, "2000-02-08 03:04:05"},
        {"2000- 2-  8  3: 4: 5", DT_YEAR_TO_SECOND, 0, "2000-02-08 03:04:05"},
        {"0001-01-01", DT_YEAR_TO_DAY, 0, "0001-01-01"},
        {"2000-02-29", DT_YEAR_TO_DAY, 0, "2000-02-29"},
        {"", DT_YEAR_TO_SECOND, 0, "NULL"},
        {" \t ", DT_YEAR_TO_SECOND, 0, "NULL"},
        {"2000-01-01 00:00:00.12345", DT_YEAR_TO_FRACTION_5, 0, "2000-01-01 00:00:00.12345"},
        {"2000-01-01 00:00:00.1", DT_YEAR_TO_FRACTION_5, 0, "2000-01-01 00:00:00.10000"},
        {"2000-01-01 00:00:00.", DT_YEAR_TO_FRACTION_3, 0, "2000-01-01 00:00:00.000"},
        {"2000-01-01 00:00:00.987", DT_YEAR_TO_FRACTION_3, 0, "2000-01-01 00:00:00.987"},
        {"00.123", fraction_3, 0, ".123"},
        {".5", fraction_3, 0, ".500"},
        {"2-29", month_to_day, 0, "02-29"},
        // errors
        {"20000-01-01 00:00:00", DT_YEAR_TO_SECOND, ERR_FIRST_FIELD_DIGITS, "NULL"},
        {"2000/01/01 00:00:00", DT_YEAR_TO_SECOND, ERR_NOT_NUMERIC, "NULL"},
        {"2000-01-01", DT_YEAR_TO_SECOND, ERR_NOT_NUMERIC, "NULL"},
        {"2000-01-01 00:00", DT_YEAR_TO_SECOND, ERR_NOT_NUMERIC, "NULL"},
        {"-2000-01-01", DT_YEAR_TO_DAY, ERR_NOT_NUMERIC, "NULL"},
        {"2000-01-01 00:00:00", DT_YEAR_TO_FRACTION_5, ERR_NOT_NUMERIC, "NULL"},
        {"2000-001-01 00:00:00", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"2000-13-01 00:00:00", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"2000-00-01", DT_YEAR_TO_DAY, ERR_FIELD_RANGE, "NULL"},
        {"2000-02-30 00:00:00", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"1900-02-29", DT_YEAR_TO_DAY, ERR_FIELD_RANGE, "NULL"},
        {"2001-04-31", DT_YEAR_TO_DAY, ERR_FIELD_RANGE, "NULL"},
        {"0000-01-01", DT_YEAR_TO_DAY, ERR_FIELD_RANGE, "NULL"},
        {"2000-01-01 24:00:00", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"2000-01-01 23:60:00", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"2000-01-01 23:59:60", DT_YEAR_TO_SECOND, ERR_FIELD_RANGE, "NULL"},
        {"2-30", month_to_day, ERR_FIELD_RANGE, "NULL"},
        {"2000-01-01 00:00:00x", DT_YEAR_TO_SECOND, ERR_EXTRA_CHARACTERS, "NULL"},
        {"2000-01-01 00:00:00 1", DT_YEAR_TO_SECOND, ERR_EXTRA_CHARACTERS, "NULL"},
        {"2000-01-01 00:00:001", DT_YEAR_TO_SECOND, ERR_EXTRA_CHARACTERS, "NULL"},
        {"2000-01-01 00:00:00.5", DT_YEAR_TO_SECOND, ERR_EXTRA_CHARACTERS, "NULL"},
        {"2000-01-01 00:00:00.1234", DT_YEAR_TO_FRACTION_3, ERR_EXTRA_CHARACTERS, "NULL"},
        {"01.5", fraction_3, ERR_FIELD_RANGE, "NULL"},
        {"000", fraction_3, ERR_FRACTION_POINT, "NULL"},
        {"2000", 0, ERR_BAD_QUALIFIER, "NULL"},
        {"2000", dt_qualifier(25, DT_YEAR, DT_SECOND), ERR_BAD_QUALIFIER, "NULL"},
        {"2000", dt_qualifier(8, DT_DAY, DT_YEAR), ERR_BAD_QUALIFIER, "NULL"},
        {"2000", dt_qualifier(8, 3, 9), ERR_BAD_QUALIFIER, "NULL"},
        {"2000", dt_qualifier(5, DT_YEAR, DT_SECOND), ERR_BAD_QUALIFIER, "NULL"},
    };
    for (const auto &c : cases) {
        tstate_set_error(0);
        dt_value value;
        EXPECT_EQ(dt_from_text(c.text, &value, c.qualifier, 1), c.code) << c.text;
        EXPECT_EQ(tstate_get_error(), c.code) << c.text;
        EXPECT_EQ(value.qualifier, c.qualifier) << c.text;
        EXPECT_EQ(datetime_text(value), c.expected) << c.text;
    }
}

TEST(DateTimeText, IntervalsTakeAWideFirstField)
{
    EXPECT_EQ(datetime_text(parse("123456789 23:59:59", DT_DAY_9_TO_SECOND, 0)),
              "123456789 23:59:59");
    EXPECT_EQ(datetime_text(parse("0 0:0:1", DT_DAY_9_TO_SECOND, 0)), "000000000 00:00:01");
    EXPECT_EQ(datetime_text(parse("12-11", YEAR_4_TO_MONTH, 0)), "0012-11");
    const int16_t years_22 = dt_qualifier(22, DT_YEAR, DT_YEAR);
    const std::string nines(22, '9');
    EXPECT_EQ(datetime_text(parse(nines, years_22, 0)), nines);
    EXPECT_EQ(datetime_text(parse(nines.substr(4), years_22, 0)), "0000" + nines.substr(4));
    dt_value value;
    EXPECT_EQ(dt_from_text(nines.c_str(), &value, years_22, 1), ERR_FIELD_RANGE);
    EXPECT_EQ(dt_from_text("1-12", &value, YEAR_4_TO_MONTH, 0), ERR_FIELD_RANGE);
    EXPECT_EQ(dt_from_text("1 24:00:00", &value, DT_DAY_9_TO_SECOND, 0), ERR_FIELD_RANGE);
    EXPECT_EQ(dt_qualifier_check(1, DT_YEAR_TO_SECOND), ERR_BAD_QUALIFIER); // spans both classes
    EXPECT_EQ(dt_qualifier_check(0, DT_YEAR_TO_SECOND), 0);
    EXPECT_EQ(dt_qualifier_check(1, dt_qualifier(1, DT_FRACTION, DT_FRACTION_1)), 0);
}

// Two-digit years with the locale library's date fixed at 1998-06-15.
class Centuries : public ProductTree
{
protected:
    Centuries() { zm_set_current_time(15, 6, 1998); }
    ~Centuries() override
    {
        zm_reset_time();
        client_locale() = nullptr;
        zm_lc_unload(locale_);
    }

    void use_gregorian_locale()
    {
        ASSERT_EQ(zm_create_null_locale_4(&locale_), 0);
        locale_->time.calendar = ZM_CALENDAR_GREGORIAN;
        client_locale() = locale_;
    }

    zm_locale *locale_ = nullptr;
};

TEST_F(Centuries, EachDbcenturyRule)
{
    const struct {
        const char *rule; // DBCENTURY
        const char *y97, *y40, *y99;
    } cases[] = {
        {nullptr, "1997", "1940", "1999"}, {"R", "1997", "1940", "1999"},
        {"P", "1997", "1940", "1899"},     {"F", "2097", "2040", "1999"},
        {"C", "1997", "2040", "1999"},     {"c", "1997", "1940", "1999"},
        {"CC", "1997", "1940", "1999"},
    };
    for (const auto &c : cases) {
        set("DBCENTURY", c.rule);
        in_new_thread([&] {
            for (const auto &[text, year] : {std::pair{"97-01-01", c.y97},
                                             {"40-01-01", c.y40},
                                             {"99-6-15", c.y99},
                                             {"9-12-31", nullptr}}) {
                const std::string shown = datetime_text(parse(text, DT_YEAR_TO_DAY));
                if (year) {
                    EXPECT_EQ(shown.substr(0, 4), year)
                        << text << " by " << (c.rule ? c.rule : "-");
                }
            }
        });
    }
    set("DBCENTURY", "F");
    in_new_thread([] {
        EXPECT_EQ(datetime_text(parse("5-3-1", DT_YEAR_TO_DAY)), "2005-03-01");
        EXPECT_EQ(dbcentury_rule(), 'F');
    });
    set("DBCENTURY", "nonsense");
    in_new_thread([this] {
        EXPECT_EQ(dbcentury_rule(), 0);
        set("DBCENTURY", "P"); // an unusable value is read again
        EXPECT_EQ(dbcentury_rule(), 'P');
        set("DBCENTURY", "F"); // a usable one is not
        EXPECT_EQ(dbcentury_rule(), 'P');
    });
}

int ZM_API no_today(zm_date_record *)
{
    return -1;
}

TEST_F(Centuries, ErrorsOfTheCenturyRule)
{
    use_gregorian_locale();
    set("DBCENTURY", "C");
    in_new_thread([] {
        dt_value value;
        EXPECT_EQ(dt_from_text("99-02-30 00:00:00", &value, DT_YEAR_TO_SECOND, 1), ERR_BAD_DAY);
        EXPECT_EQ(dt_from_text("99-13-01 00:00:00", &value, DT_YEAR_TO_SECOND, 1), ERR_BAD_MONTH);
        EXPECT_EQ(tstate_get_error(), ERR_BAD_MONTH);
        zm_set_current_time(1, 1, 0);
        EXPECT_EQ(dt_from_text("99-01-01 00:00:00", &value, DT_YEAR_TO_SECOND, 1), ERR_BAD_YEAR);
        zm_reset_time();
        zm_setextfunc(nullptr, ZM_HOOK_CURRDATE, reinterpret_cast<zm_hook_function>(no_today));
        EXPECT_EQ(dt_from_text("99-01-01 00:00:00", &value, DT_YEAR_TO_SECOND, 1), ERR_CENTURY);
        zm_setextfunc(nullptr, ZM_HOOK_CURRDATE, nullptr);
        EXPECT_EQ(dt_from_text("1999-13-01 00:00:00", &value, DT_YEAR_TO_SECOND, 1),
                  ERR_FIELD_RANGE);
    });
    set("DBCENTURY", "R"); // the current century needs no day number
    in_new_thread([] {
        dt_value value;
        EXPECT_EQ(dt_from_text("99-13-01 00:00:00", &value, DT_YEAR_TO_SECOND, 1), ERR_FIELD_RANGE);
    });
}

TEST(DateTimeSub, KnownDifferences)
{
    const struct {
        const char *a, *b;
        int16_t qualifier;
        const char *difference;
    } cases[] = {
        {"2000-03-01 00:00:00", "2000-02-28 12:30:15", DT_YEAR_TO_SECOND, "00000001 11:29:45"},
        {"2000-02-28 12:30:15", "2000-03-01 00:00:00", DT_YEAR_TO_SECOND, "-00000001 11:29:45"},
        {"2001-01-01 00:00:00", "1999-12-31 23:59:59", DT_YEAR_TO_SECOND, "00000366 00:00:01"},
        {"2000-01-01 00:00:00.100", "1999-12-31 23:59:59.900", DT_YEAR_TO_FRACTION_3,
         "00000000 00:00:00.200"},
        {"1999-12-31 23:59:59.900", "2000-01-01 00:00:00.100", DT_YEAR_TO_FRACTION_3,
         "-00000000 00:00:00.200"},
        {"2001-02", "1999-11", YEAR_4_TO_MONTH, "0001-03"},
        {"1999-11", "2001-02", YEAR_4_TO_MONTH, "-0001-03"},
        {"2000-03-01", "1900-03-01", DT_YEAR_TO_DAY, "00036525"},
        {"10:00:00", "23:59:59", dt_qualifier(6, DT_HOUR, DT_SECOND), "-13:59:59"},
        {"2000-01-01", "2000-01-01", DT_YEAR_TO_DAY, "00000000"},
    };
    for (const auto &c : cases) {
        const dt_value a = parse(c.a, c.qualifier), b = parse(c.b, c.qualifier);
        dt_value difference;
        const int16_t qualifier = dt_result_qualifier(c.qualifier, c.qualifier, '-', 0, 0);
        EXPECT_EQ(dt_sub(&a, &b, &difference, qualifier), 0) << c.a << " - " << c.b;
        EXPECT_EQ(datetime_text(difference), c.difference) << c.a << " - " << c.b;
    }
    EXPECT_EQ(dt_result_qualifier(DT_YEAR_TO_SECOND, DT_YEAR_TO_SECOND, '-', 0, 0),
              DAY_8_TO_SECOND);
    EXPECT_EQ(dt_result_qualifier(YEAR_4_TO_MONTH, YEAR_4_TO_MONTH, '-', 0, 0), YEAR_4_TO_MONTH);

    const dt_value null = {DT_YEAR_TO_SECOND, DEC_NULL_VALUE},
                   a = parse(cases[0].a, DT_YEAR_TO_SECOND);
    dt_value difference;
    EXPECT_EQ(dt_sub(&a, &null, &difference, DAY_8_TO_SECOND), 0);
    EXPECT_EQ(datetime_text(difference), "NULL");
}

TEST(DateTimeSub, AgreesWithTheCalendarOnRandomMoments)
{
    std::mt19937 random(106);
    for (int round = 0; round < 3000; round++) {
        const sys_seconds a = random_moment(random), b = random_moment(random);
        const dt_value x = parse(moment_text(a), DT_YEAR_TO_SECOND),
                       y = parse(moment_text(b), DT_YEAR_TO_SECOND);
        dt_value difference;
        ASSERT_EQ(dt_sub(&x, &y, &difference, DT_DAY_9_TO_SECOND), 0);
        ASSERT_EQ(datetime_text(difference), interval_text(a - b, 9))
            << moment_text(a) << " - " << moment_text(b);
    }
}

TEST(IntervalConvert, WithinAClassAcrossAndTooLarge)
{
    const int16_t hour_9_to_second = dt_qualifier(13, DT_HOUR, DT_SECOND);
    const struct {
        const char *text;
        int16_t from, to;
        int32_t code;
        const char *expected;
    } cases[] = {
        {"1 01:01:01", DT_DAY_9_TO_SECOND, hour_9_to_second, 0, "000000025:01:01"},
        {"1 01:01:01", DT_DAY_9_TO_SECOND, dt_qualifier(9, DT_MINUTE, DT_MINUTE), 0, "000001501"},
        {"1 01:01:01", DT_DAY_9_TO_SECOND, dt_qualifier(9, DT_SECOND, DT_SECOND), 0, "000090061"},
        {"1 23:59:59", DT_DAY_9_TO_SECOND, dt_qualifier(9, DT_DAY, DT_DAY), 0, "000000001"},
        {"1 01:01:01", DT_DAY_9_TO_SECOND, dt_qualifier(12, DT_DAY, 13), 0, "001 01:01:01.000"},
        {"100:30", dt_qualifier(5, DT_HOUR, DT_MINUTE), dt_qualifier(4, DT_DAY, DT_HOUR), 0,
         "04 04"},
        {"-1 12:00:00", DT_DAY_9_TO_SECOND, dt_qualifier(8, DT_HOUR, DT_SECOND), 0, "-0036:00:00"},
        {"61.98765", dt_qualifier(8, DT_SECOND, DT_FRACTION_5), dt_qualifier(6, DT_MINUTE, 12), 0,
         "01:01.98"},
        {"0.98765", dt_qualifier(6, DT_SECOND, DT_FRACTION_5), dt_qualifier(2, DT_FRACTION, 12), 0,
         ".98"},
        {"2-06", YEAR_4_TO_MONTH, dt_qualifier(5, DT_MONTH, DT_MONTH), 0, "00030"},
        {"30", dt_qualifier(3, DT_MONTH, DT_MONTH), dt_qualifier(5, DT_YEAR, DT_MONTH), 0,
         "002-06"},
        {"123456789 23:59:59", DT_DAY_9_TO_SECOND, dt_qualifier(24, DT_SECOND, DT_FRACTION_5), 0,
         "0000010666666655999.00000"},
        // errors
        {"5 00:00:00", DT_DAY_9_TO_SECOND, dt_qualifier(6, DT_HOUR, DT_SECOND),
         ERR_INTERVAL_TOO_LARGE, "NULL"},
        {"1.5", dt_qualifier(6, DT_SECOND, DT_FRACTION_5), dt_qualifier(2, DT_FRACTION, 12),
         ERR_INTERVAL_TOO_LARGE, "NULL"},
        {"2-06", YEAR_4_TO_MONTH, DT_DAY_9_TO_SECOND, ERR_INCOMPATIBLE_QUALIFIERS, "NULL"},
        {"1 00:00:00", DT_DAY_9_TO_SECOND, YEAR_4_TO_MONTH, ERR_INCOMPATIBLE_QUALIFIERS, "NULL"},
        {"10:00", dt_qualifier(4, DT_HOUR, DT_MINUTE), dt_qualifier(2, DT_DAY, DT_DAY),
         ERR_INCOMPATIBLE_QUALIFIERS, "NULL"},
    };
    for (const auto &c : cases) {
        const dt_value interval = parse(c.text, c.from, 0);
        tstate_set_error(0);
        dt_value result;
        EXPECT_EQ(inv_convert(&interval, &result, c.to), c.code) << c.text;
        EXPECT_EQ(tstate_get_error(), c.code) << c.text;
        EXPECT_EQ(datetime_text(result), c.expected) << c.text;
    }
}

TEST(DateTimeAdd, MonthEndsCarriesAndRange)
{
    const int16_t years = dt_qualifier(4, DT_YEAR, DT_YEAR);
    const struct {
        const char *datetime;
        int16_t qualifier;
        const char *interval;
        int16_t interval_qualifier;
        int32_t code;
        const char *expected;
    } cases[] = {
        {"2000-01-31", DT_YEAR_TO_DAY, "0-01", YEAR_4_TO_MONTH, ERR_NO_VALID_DATE, nullptr},
        {"2000-02-29", DT_YEAR_TO_DAY, "1", years, ERR_NO_VALID_DATE, nullptr},
        {"2000-02-29", DT_YEAR_TO_DAY, "4", years, 0, "2004-02-29"},
        {"2000-03-31", DT_YEAR_TO_DAY, "-0-01", YEAR_4_TO_MONTH, ERR_NO_VALID_DATE, nullptr},
        {"2000-03-15", DT_YEAR_TO_DAY, "-1-03", YEAR_4_TO_MONTH, 0, "1998-12-15"},
        {"1999-11-15 10:00:00", DT_YEAR_TO_SECOND, "0-03", YEAR_4_TO_MONTH, 0,
         "2000-02-15 10:00:00"},
        {"1999-12-31 23:59:59", DT_YEAR_TO_SECOND, "0 00:00:01", DT_DAY_9_TO_SECOND, 0,
         "2000-01-01 00:00:00"},
        {"2000-03-01 00:00:00", DT_YEAR_TO_SECOND, "-0 00:00:01", DT_DAY_9_TO_SECOND, 0,
         "2000-02-29 23:59:59"},
        {"1999-12-31 23:59:59.99999", DT_YEAR_TO_FRACTION_5, "0.00001",
         dt_qualifier(7, DT_SECOND, DT_FRACTION_5), 0, "2000-01-01 00:00:00.00000"},
        {"2000-01-01 00:00:00.000", DT_YEAR_TO_FRACTION_3, "-0.001", dt_qualifier(5, DT_SECOND, 13),
         0, "1999-12-31 23:59:59.999"},
        {"2000-01-01", DT_YEAR_TO_DAY, "366", dt_qualifier(3, DT_DAY, DT_DAY), 0, "2001-01-01"},
        {"9999-12-31 23:59:59", DT_YEAR_TO_SECOND, "0 00:00:01", DT_DAY_9_TO_SECOND, ERR_BAD_YEAR,
         nullptr},
        {"0001-01-01 00:00:00", DT_YEAR_TO_SECOND, "-1 00:00:00", DT_DAY_9_TO_SECOND, ERR_BAD_YEAR,
         nullptr},
        {"2000-01-01 00:00:00", DT_YEAR_TO_SECOND, "999999999 00:00:00", DT_DAY_9_TO_SECOND,
         ERR_BAD_YEAR, nullptr},
        {"9999-06-01", DT_YEAR_TO_DAY, "1-00", YEAR_4_TO_MONTH, ERR_NO_VALID_DATE, nullptr},
        {"0001-06-01", DT_YEAR_TO_DAY, "-1-00", YEAR_4_TO_MONTH, ERR_NO_VALID_DATE, nullptr},
        {"31 23:00", dt_qualifier(6, DT_DAY, DT_MINUTE), "1:00",
         dt_qualifier(4, DT_HOUR, DT_MINUTE), ERR_NO_VALID_DATE, nullptr},
        {"22:30", dt_qualifier(4, DT_HOUR, DT_MINUTE), "2:00", dt_qualifier(4, DT_HOUR, DT_MINUTE),
         ERR_NO_VALID_DATE, nullptr},
        {"2000-01-01", DT_YEAR_TO_DAY, "1 00:00:00", DT_DAY_9_TO_SECOND,
         ERR_INCOMPATIBLE_QUALIFIERS, nullptr},
        {"10:00:00", dt_qualifier(6, DT_HOUR, DT_SECOND), "1 00:00:00", DT_DAY_9_TO_SECOND,
         ERR_INCOMPATIBLE_QUALIFIERS, nullptr},
    };
    for (const auto &c : cases) {
        const dt_value datetime = parse(c.datetime, c.qualifier),
                       interval = parse(c.interval, c.interval_qualifier, 0);
        tstate_set_error(0);
        dt_value result;
        EXPECT_EQ(dt_add_interval(&datetime, &interval, &result), c.code)
            << c.datetime << " + " << c.interval;
        EXPECT_EQ(tstate_get_error(), c.code) << c.datetime << " + " << c.interval;
        EXPECT_EQ(result.qualifier, c.qualifier);
        EXPECT_EQ(datetime_text(result), c.expected ? c.expected : "NULL")
            << c.datetime << " + " << c.interval;
    }
}

TEST(DateTimeAdd, AgreesWithTheCalendarOnRandomValues)
{
    std::mt19937 random(3106);
    const sys_seconds first = sys_days(year{1} / 1 / 1), last = sys_days(year{10000} / 1 / 1);
    for (int round = 0; round < 3000; round++) {
        const sys_seconds moment = random_moment(random);
        const seconds span{static_cast<int64_t>(random() % 200000000000) - 100000000000};
        const dt_value datetime = parse(moment_text(moment), DT_YEAR_TO_SECOND),
                       interval = parse(interval_text(span, 1), DT_DAY_9_TO_SECOND, 0);
        dt_value result;
        const sys_seconds expected = moment + span;
        const bool in_range = expected >= first && expected < last;
        ASSERT_EQ(dt_add_interval(&datetime, &interval, &result), in_range ? 0 : ERR_BAD_YEAR)
            << moment_text(moment) << " + " << interval_text(span, 1);
        if (in_range) {
            ASSERT_EQ(datetime_text(result), moment_text(expected));
        }

        // Months, with the calendar's own test for a day that the month lacks.
        const year_month_day date(floor<days>(moment));
        const int month_count = static_cast<int>(random() % 2400) - 1200;
        const year_month_day moved = date + months{month_count};
        char text[16];
        std::snprintf(text, sizeof text, "%d-%02d", std::abs(month_count) / 12,
                      std::abs(month_count) % 12);
        const dt_value by_months =
            parse((month_count < 0 ? "-" : "") + std::string(text), YEAR_4_TO_MONTH, 0);
        const bool valid = moved.ok() && moved.year() >= year{1} && moved.year() <= year{9999};
        ASSERT_EQ(dt_add_interval(&datetime, &by_months, &result), valid ? 0 : ERR_NO_VALID_DATE)
            << moment_text(moment) << " + " << text;
        if (valid) {
            ASSERT_EQ(datetime_text(result),
                      moment_text(sys_days(moved) + (moment - floor<days>(moment))));
        }
    }
}

} // namespace
