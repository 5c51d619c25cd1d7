// The leap-year rule and day numbers, 1 for January 1, 1900.
#include "locale/zm_date.h"

#include "locale/zm_hooks.h"

namespace
{

constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int MONTH_LENGTHS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

int ZM_API zm_is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int ZM_API zm_date_to_daynum(void *error_object, const zm_date_record *date, int32_t *day_number)
{
    if (date->month == 0 && date->day == 0 && date->year == 0) {
        *day_number = INT32_MIN;
        return 0;
    }
    if (date->year < 1 || date->year > 9999)
        return zm_fail(error_object, ZM_EYEAR);
    if (date->month < 1 || date->month > 12)
        return zm_fail(error_object, ZM_EMONTH);
    const bool leap = zm_is_leap_year(date->year);
    if (date->day < 1 || date->day > MONTH_LENGTHS[date->month - 1] + (date->month == 2 && leap))
        return zm_fail(error_object, ZM_EDAY);
    const int32_t y = date->year - 1;
    *day_number = (y % 100) * 1461 / 4 + (y / 100) * 146097 / 4 + date->day - 693595 +
                  DAYS_BEFORE_MONTH[date->month - 1] + (date->month > 2 && leap);
    return 0;
}
