// LC_TIME services: copies of the name lists, time formatting and time parsing under a locale's
// names, formats, calendar, eras and alternative digits.
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_time_records.h"

struct zm_locale;

enum : int {
    ZM_TIMEINFO_DAYS = 1,
    ZM_TIMEINFO_ABBREVIATED_DAYS,
    ZM_TIMEINFO_MONTHS,
    ZM_TIMEINFO_ABBREVIATED_MONTHS,
    ZM_TIMEINFO_ERA_NAMES,
    ZM_TIMEINFO_SECOND_ERA_NAMES,
    ZM_TIMEINFO_ALTERNATIVE_DIGITS,
    ZM_TIMEINFO_AM_PM,
};

extern "C" {

// A new array of new multibyte copies of one name list, which the caller frees entry by entry
// (zm_destroystring) and whole. -1 for an unknown item (outputs untouched), for an empty list
// (list null, count 0), and with ZM_ENULL for a missing name or ZM_ENOMEM.
int ZM_API zm_mbstimeinfo(zm_locale *locale, int item, char ***list, int *count);

// Formats a Gregorian record under a format: strftime's conversions with printf-style flags,
// width and precision, E and O modifiers, %F (fraction), %iF, %iY and %iy. The characters (or
// bytes) written without the terminator, which is written too; 0 on failure with the error in
// the locale, where the output holds what had been written. zm_mbsftime gives -1 when the format
// is no multibyte text.
int ZM_API zm_wcsftime(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                       const zm_time_record *record);
int ZM_API zm_mbsftime(zm_locale *locale, char *output, int capacity, const char *format,
                       const zm_time_record *record);

// Reads a date and time under a format of the same conversions into the record, whose fields
// that the input does not give stay; two-digit years take their century by the rule ('C', 'F',
// 'P' or 'R', as zm_getcentury). Past the input read, or null with the error in the locale and
// the record untouched.
const zm_wchar *ZM_API zm_wcsptime(zm_locale *locale, const zm_wchar *input, const zm_wchar *format,
                                   zm_time_record *record, int rule);
const char *ZM_API zm_mbsptime(zm_locale *locale, const char *input, const char *format,
                               zm_time_record *record, int rule);

// The most bytes (characters) that a format can produce under the locale; selector 1 only, else
// -1; -1 too for a multibyte format that cannot be widened.
int ZM_API zm_mbsfmtexpand(zm_locale *locale, int selector, const char *format);
int ZM_API zm_wcsfmtexpand(zm_locale *locale, int selector, const zm_wchar *format);
}

void zm_time_to_internal(const zm_time_record *record, zm_time_internal *internal);
void zm_time_from_internal(const zm_time_internal *internal, zm_time_record *record);

// The engines behind the entry points. Counting mode (a column or byte counter given) writes
// nothing, adds the longest text of each conversion to the counters and returns 0.
int zm_do_wcsftime(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                   const zm_time_internal *time, int *columns, int *bytes);
int zm_do_mbsftime(zm_locale *locale, char *output, int capacity, const char *format,
                   const zm_time_internal *time, int *columns, int *bytes);

// A new wide copy from zm_malloc, or null with the error in the locale.
zm_wchar *zm_mbs_to_wcs_alloc(zm_locale *locale, const char *text);
