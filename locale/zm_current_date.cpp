// Today's date, which a fixed date may replace to make results reproducible.
#include "locale/zm_date.h"

#include "locale/zm_hooks.h"

namespace
{

struct fixed_date {
    int set;
    int16_t month;
    int16_t day;
    int16_t year;
};

fixed_date fixed;

} // namespace

int ZM_API zm_current_date(zm_date_record *today)
{
    const int result = _zm_ext_currdate(today);
    if (!fixed.set)
        return result;
    *today = {fixed.month, fixed.day, fixed.year};
    return 0;
}

int ZM_API zm_set_current_time(int day, int month, int year)
{
    fixed = {1, static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
    return 0;
}

int ZM_API zm_reset_time()
{
    fixed = {};
    return 0;
}
