// The numeric formatter's output and its floating-point field, which the monetary formatter
// shares with it.
#pragma once

#include "locale/zm_convspec.h"

// Wide output of at most `capacity` characters, counted.
struct zm_number_output {
    zm_number_output(zm_locale *locale, zm_wchar *output, int capacity);
    // False, writing nothing, when the characters do not fit. Inline: literals go one by one.
    bool put(zm_wchar c)
    {
        if (count >= capacity)
            return false;
        output[count++] = c;
        return true;
    }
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

// The wide formatting loops of the numeric and monetary formatters.
using zm_format_engine = int (*)(zm_locale *locale, zm_wchar *output, int capacity,
                                 const zm_wchar *format, va_list *arguments);
int zm_format_numbers(zm_locale *locale, zm_wchar *output, int capacity, const zm_wchar *format,
                      va_list *arguments);

// A multibyte formatter: the format widened, the engine run into a wide buffer of capacity + 1,
// and the text narrowed into the output, which holds capacity bytes and the terminator. The bytes
// written, or -1.
int zm_format_multibyte(zm_locale *locale, char *output, int capacity, const char *format,
                        zm_format_engine engine, va_list *arguments);
