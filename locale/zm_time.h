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
}
