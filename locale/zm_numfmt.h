// The numeric formatter's output and its floating-point field, which the monetary formatter
// shares with it.
#pragma once

#include "locale/zm_convspec.h"

// Wide output of at most `capacity` characters, counted.
struct zm_number_output {
    zm_number_output(zm_locale *locale, zm_wchar *output, int capacity);
    // False, writing nothing, when the characters do not fit.
    bool put(zm_wchar c);
    bool put(const zm_wchar *text, int length);
    bool put_repeated(zm_wchar c, int64_t times);

    zm_locale *locale;
    zm_wchar *output;
    int capacity;
    int count = 0;
    zm_columns columns;
};

// One floating-point field of a conversion e E f g G: the locale's signs (also in the exponent),
// decimal point and, with ', separators in the integer digits of f. 0, or -1 with ZM_ETOOSMALL.
int zm_format_number(zm_number_output &out, double value, zm_wchar letter, int width,
                     int precision, uint32_t flags);
