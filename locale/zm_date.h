// Small date services: the leap-year rule, day numbers, today's date with an optional fixed date
// that replaces the clock, and the century of a two-digit year.
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_time_records.h"

struct zm_locale;

enum : int32_t {
    ZM_EDAY = 27,   // day of month out of range
    ZM_EMONTH = 30, // month out of range
    ZM_EYEAR = 31,  // year out of range
};

extern "C" {

// 1 for a leap year of the Gregorian calendar, else 0.
int ZM_API zm_is_leap_year(int year);

// Day number of a date, 1 for 1900-01-01; the all-zero date gives INT32_MIN. 0, or -1 with
// ZM_EYEAR, ZM_EMONTH or ZM_EDAY in the error object.
int ZM_API zm_date_to_daynum(void *error_object, const zm_date_record *date, int32_t *day_number);

// Today from the currdate hook, or the fixed date when one is set. 0, or the hook's failure.
int ZM_API zm_current_date(zm_date_record *today);

// The fixed date: process-wide and unlocked, so set it while no other thread reads dates.
int ZM_API zm_set_current_time(int day, int month, int year);
int ZM_API zm_reset_time();

// The century of a year: for two-digit years by rule 'C' (closest to today), 'F' (not in the
// past), 'P' (not in the future) or 'R' and any other letter (today's century). A month or day
// of 0 stands for today's. -1 when a date has no day number. A null locale counts as Gregorian.
int ZM_API zm_getcentury(zm_locale *locale, int month, int day, int year, int rule);

// The default century of a calendar other than the Gregorian one: 57 Hebrew, 14 Islamic, else 0.
int ZM_API zm_alt_getcentury(zm_locale *locale, int month, int day, int year, int rule);
}
