// Conversions between the Gregorian calendar of the caller's records and the calendar of a
// locale (Hebrew or tabular Islamic). They keep no state and write no shared table, so they may
// run on several threads at once.
//
// A converter copies the time of day and the further words, and computes day, both month words,
// year word, week day and year day (counted from 0 in the target calendar). It returns 0, or -1
// without an error number; a date outside a calendar's range also clears the output record.
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_time_records.h"

struct zm_locale;

extern "C" {

// By the locale's calendar: the Gregorian one copies, any other kind than Hebrew or Islamic fails.
int ZM_API zm_cal_gregorian_to_local(zm_locale *locale, const zm_time_internal *gregorian,
                                     zm_time_internal *local);
int ZM_API zm_cal_local_to_gregorian(zm_locale *locale, const zm_time_internal *local,
                                     zm_time_internal *gregorian);
}

int zm_cal_gregorian_to_islamic(const zm_time_internal *gregorian, zm_time_internal *islamic);
// The month is the month word, or the name word when that is -1.
int zm_cal_islamic_to_gregorian(const zm_time_internal *islamic, zm_time_internal *gregorian);
// Of a valid Islamic date: 0 is Sunday.
int zm_cal_islamic_weekday(int day, int month, int year);

int zm_cal_gregorian_to_hebrew(const zm_time_internal *gregorian, zm_time_internal *hebrew);
// The month is the month word, or when that is -1 the one the name word stands for in the year.
int zm_cal_hebrew_to_gregorian(const zm_time_internal *hebrew, zm_time_internal *gregorian);
// The day count of the new year of Hebrew year 3744 + k, on the count of the converters.
int64_t zm_cal_hebrew_new_year(int64_t k);

// Proleptic Gregorian, month 0-11: 0 is Sunday; the year day from 0.
int zm_cal_gregorian_weekday(int day, int month, int year);
int zm_cal_gregorian_yday(int day, int month, int year);
