// Numbers and money in the locale's own terms: string-number conversion, printf- and scanf-style
// numbers, and monetary formatting and parsing.
//
// Separators, signs, grouping lists and the monetary layout come from the locale's LC_NUMERIC and
// LC_MONETARY data; nothing here changes a locale. A grouping list is read the same way by every
// function: the sizes in order from the units digit, a 0 repeats the size before it, a negative
// size ends the grouping, and the last size repeats; a first size of 0 or less means no grouping.
// A long is 32 bits, as on the target. The variadic functions take C's own argument lists: ints
// and pointers, and doubles.
#pragma once

#include "locale/zm_locale.h"

extern "C" {

// Blanks and the locale's signs first. With `grouping` the LC_NUMERIC separators must stand where
// the grouping list puts them (ZM_EINVAL otherwise, and the result 2147483647). The end is after
// the number; text after it is left for the caller. A number text of more than 255 characters is
// ZM_EINVAL. Out of range: the limits, as strtol and strtoul have them.
int32_t ZM_API zm_wcstol(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int base,
                         int grouping);
uint32_t ZM_API zm_wcstoul(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int base,
                           int grouping);
// The same for multibyte text; an empty text is error 6 with 2147483647 or 4294967295.
int32_t ZM_API zm_mbstol(zm_locale *locale, const char *text, char **end, int base, int grouping);
uint32_t ZM_API zm_mbstoul(zm_locale *locale, const char *text, char **end, int base,
                           int grouping);

// Digits 0-9 then A-Z of bases 2 to 36 (another base writes an empty text and gives 0), with the
// LC_NUMERIC separators when `grouping`. The characters (bytes) written before the terminator; when
// the text does not fit `capacity` with its terminator, an empty text (if there is room for it)
// and -1 with ZM_ETOOSMALL.
int ZM_API zm_ltowcs(zm_locale *locale, zm_wchar *output, int capacity, int32_t value, int base,
                     int grouping);
int ZM_API zm_ultowcs(zm_locale *locale, zm_wchar *output, int capacity, uint32_t value, int base,
                      int grouping);
int ZM_API zm_ltombs(zm_locale *locale, char *output, int capacity, int32_t value, int base,
                     int grouping);
int ZM_API zm_ultombs(zm_locale *locale, char *output, int capacity, uint32_t value, int base,
                      int grouping);

// A decimal number with the locale's decimal point and, with `grouping`, its separators; kind 0
// reads LC_NUMERIC's, 1 LC_MONETARY's. Nothing read: 0.0 with the end at the start.
double ZM_API zm_wcstod(zm_locale *locale, const zm_wchar *text, zm_wchar **end, int grouping);
double ZM_API zm_wcstod_num_mon(zm_locale *locale, const zm_wchar *text, zm_wchar **end,
                                int grouping, int kind);
// An empty text is error 6 with 2147483647.0.
double ZM_API zm_mbstod(zm_locale *locale, const char *text, char **end, int grouping);

// printf: d i u o x X b q (bases 10 10 10 8 16 16 2 4), e E f g G, c s; h and l modifiers. The
// output holds capacity + 1 characters (bytes); the characters written, or -1.
int zm_wcsfnum(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format, ...);
int zm_mbsfnum(zm_locale *locale, char *output, int capacity, const char *format, ...);
// scanf: the values stored, or -1 (an unknown conversion, a literal that does not match, no memory).
int zm_wcspnum(zm_locale *locale, const zm_wchar *input, const zm_wchar *format, ...);
int zm_mbspnum(zm_locale *locale, const char *input, const char *format, ...);

// The multibyte form of a wide text with its terminator: the bytes before the terminator, or -1
// with ZM_EILSEQ or ZM_ETOOSMALL.
int ZM_API _zm_get_mbstring(zm_locale *locale, char *output, const zm_wchar *text, int capacity);

// strfmon: %i and %n of doubles with the flags ! ( + - =f ^, a width, #left and .right precision.
// The output holds capacity + 1 characters and is always terminated; the characters written, or -1.
int zm_wcsfmon(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format, ...);
int zm_mbsfmon(zm_locale *locale, char *output, int capacity, const char *format, ...);
// The reverse, into doubles: the position after what was read, or null.
const zm_wchar *zm_wcspmon(zm_locale *locale, const zm_wchar *input, const zm_wchar *format, ...);
const char *zm_mbspmon(zm_locale *locale, const char *input, const char *format, ...);

// The characters of the multibyte text when the wide text begins with all of them, else -1.
int ZM_API _zm_compare_wc_to_mb(zm_locale *locale, const zm_wchar *wide, const char *text);
}
