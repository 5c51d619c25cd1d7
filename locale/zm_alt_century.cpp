// The default century of the calendars other than the Gregorian one.
#include "locale/zm_date.h"

#include "locale/zm_locale.h"

int ZM_API zm_alt_getcentury(zm_locale *locale, int, int, int, int)
{
    switch (locale ? locale->time.calendar : ZM_CALENDAR_GREGORIAN) {
    case ZM_CALENDAR_HEBREW:
        return 57;
    case ZM_CALENDAR_ISLAMIC:
        return 14;
    default:
        return 0;
    }
}
