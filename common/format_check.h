// Texts from catalogues and string files are outside input. Before one is handed to printf, its
// conversions are checked against the argument that the caller has.
#pragma once

#include <string_view>

// printf may put a whole field on the stack, so a width or precision has at most three digits.
constexpr bool format_field_is_modest(std::string_view field)
{
    int digits = 0;
    for (const char c : field) {
        digits = c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > 3)
            return false;
    }
    return true;
}

// True when `format` has exactly one conversion, its letter is one of `letters`, and it takes one
// plain argument (no '*', no size prefix). "%%" is not a conversion.
constexpr bool format_takes_one(std::string_view format, std::string_view letters)
{
    int conversions = 0;
    for (size_t at = format.find('%'); at != format.npos; at = format.find('%', at + 1)) {
        const size_t letter = format.find_first_not_of("-+ #.0123456789", at + 1);
        if (letter == format.npos || !format_field_is_modest(format.substr(at, letter - at)))
            return false;
        const bool escaped_percent = letter == at + 1 && format[letter] == '%';
        if (!escaped_percent) {
            if (letters.find(format[letter]) == letters.npos)
                return false;
            conversions++;
        }
        at = letter;
    }
    return conversions == 1;
}
