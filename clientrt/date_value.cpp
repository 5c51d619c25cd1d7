// Conversions between day numbers and month, day and year.
#include "clientrt/date_value.h"

#include "clientrt/error_codes.h"

namespace
{

// Turns day numbers into calendar dates and back with integer arithmetic. date_to_mdy peels off
// whole spans of 400, 100, 4 and 1 years and then walks the months; mdy_to_date checks the fields
// and sums the days before the date. Both rely on date_is_leap for the leap day.
constexpr int MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr int32_t DAYS_PER_400_YEARS = 146097;
constexpr int32_t DAYS_PER_100_YEARS = 36524;
constexpr int32_t DAYS_PER_4_YEARS = 1461;

} // namespace

int date_is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int date_month_length(int month, int year)
{
    return MONTH_LENGTHS[month - 1] + (month == 2 && date_is_leap(year));
}

int32_t date_to_mdy(int32_t day_number, date_mdy *date)
{
    *date = {};
    // DATE_NULL lies below DATE_FIRST_DAY, so it must be caught before the range check.
    if (day_number == DATE_NULL)
        return 0;
    if (day_number < DATE_FIRST_DAY || day_number > DATE_LAST_DAY)
        return ERR_DAY_NUMBER_RANGE;
    int32_t days = day_number - DATE_FIRST_DAY; // since January 1 of year 1
    const int32_t cycles = days / DAYS_PER_400_YEARS;
    days %= DAYS_PER_400_YEARS;
    // The last day of a 400-year cycle would otherwise fall in a fifth century: December 31, 400
    // has days = 146096, and 146096 / 36524 is 4. The cap on years below does the same for the
    // last day of a 4-year span.
    const int32_t centuries = days / DAYS_PER_100_YEARS == 4 ? 3 : days / DAYS_PER_100_YEARS;
    days -= centuries * DAYS_PER_100_YEARS;
    const int32_t quads = days / DAYS_PER_4_YEARS;
    days %= DAYS_PER_4_YEARS;
    const int32_t years = days / 365 == 4 ? 3 : days / 365;
    days -= years * 365;
    const int year = 400 * cycles + 100 * centuries + 4 * quads + years + 1;
    int month = 1;
    while (days >= date_month_length(month, year))
        days -= date_month_length(month++, year);
    *date = {static_cast<int16_t>(month), static_cast<int16_t>(days + 1),
             static_cast<int16_t>(year)};
    return 0;
}

int32_t mdy_to_date(const date_mdy *date, int32_t *day_number)
{
    if (date->month == 0 && date->day == 0 && date->year == 0) {
        *day_number = DATE_NULL;
        return 0;
    }
    if (date->year < 1 || date->year > 9999)
        return ERR_BAD_YEAR;
    if (date->month < 1 || date->month > 12)
        return ERR_BAD_MONTH;
    if (date->day < 1 || date->day > date_month_length(date->month, date->year))
        return ERR_BAD_DAY;
    // For January 1, 1900, y is 1899, the first two terms are 36159 and 657436, and 693595 + 1 -
    // 693595 gives 1.
    const int32_t y = date->year - 1;
    *day_number = (y % 100) * DAYS_PER_4_YEARS / 4 + (y / 100) * DAYS_PER_400_YEARS / 4 +
                  date->day - 693595 + DAYS_BEFORE_MONTH[date->month - 1] +
                  (date->month > 2 && date_is_leap(date->year));
    return 0;
}
