// What the time tests share: Gregorian records and a fixed today.
#pragma once

#include "locale/locale.h"

// A Gregorian record with its week day and year day; month 1-12.
inline zm_time_record time_record(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0, int microsecond = 0)
{
    zm_time_record r = {};
    r.microsecond = microsecond;
    r.second = second;
    r.minute = minute;
    r.hour = hour;
    r.day = day;
    r.month = month - 1;
    r.year = year - 1900;
    r.week_day = zm_cal_gregorian_weekday(day, month - 1, year);
    r.year_day = zm_cal_gregorian_yday(day, month - 1, year);
    return r;
}

// Today for the length of a scope.
struct FixedDate {
    FixedDate(int day, int month, int year) { zm_set_current_time(day, month, year); }
    ~FixedDate() { zm_reset_time(); }
};
