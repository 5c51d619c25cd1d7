// Date-time texts with their qualifiers, for the parser's tests and the seeds of its fuzz target,
// and a plain formatter that reads a value's digits back by field.
#pragma once

#include "clientrt/datetime.h"

#include <string>
#include <vector>

struct DateTimeSample {
    const char *text;
    int16_t qualifier;
    int datetime;
};

inline const std::vector<DateTimeSample> &datetime_samples()
{
    static const std::vector<DateTimeSample> samples = {
        {"2000-02-28 23:59:59", DT_YEAR_TO_SECOND, 1},
        {"  2000-2-8 3:4:5  ", DT_YEAR_TO_SECOND, 1},
        {"1999-12-31 23:59:59.12345", DT_YEAR_TO_FRACTION_5, 1},
        {"2000-02-29 00:00:00.5", DT_YEAR_TO_FRACTION_3, 1},
        {"9999-12-31", DT_YEAR_TO_DAY, 1},
        {"99-01-01 00:00:00", DT_YEAR_TO_SECOND, 1},
        {"123456789 23:59:59", DT_DAY_9_TO_SECOND, 0},
        {"00.123", dt_qualifier(3, DT_FRACTION, 13), 1},
        {"2-29", dt_qualifier(4, DT_MONTH, DT_DAY), 1},
        {"12-11", dt_qualifier(6, DT_YEAR, DT_MONTH), 0},
    };
    return samples;
}

// The value as text in its qualifier's fields, every field at its full width; "NULL" for NULL.
inline std::string datetime_text(const dt_value &value)
{
    if (value.value.sign == DEC_NULL)
        return "NULL";
    const int start = dt_start(value.qualifier), end = dt_end(value.qualifier);
    const int length = dt_length(value.qualifier);
    const auto digit = [&](int power) {
        const int base100 = power >= 0 ? power / 2 : -((1 - power) / 2);
        const int index = value.value.exponent - 1 - base100;
        if (index < 0 || index >= value.value.count)
            return '0';
        const int pair = value.value.digits[index];
        return static_cast<char>('0' + ((power - 2 * base100) ? pair / 10 : pair % 10));
    };
    std::string text = value.value.sign == DEC_NEGATIVE ? "-" : "";
    if (start <= DT_SECOND)
        for (int field = start; field <= std::min(end, int{DT_SECOND}); field += 2) {
            const int width = field == start ? length + start - end : 2;
            for (int power = DT_SECOND - field + width - 1; power >= DT_SECOND - field; power--)
                text += digit(power);
            if (field < std::min(end, int{DT_SECOND}))
                text += "-- ::"[field / 2];
        }
    if (end > DT_SECOND) {
        text += '.';
        for (int power = -1; power >= DT_SECOND - end; power--)
            text += digit(power);
    }
    return text;
}
