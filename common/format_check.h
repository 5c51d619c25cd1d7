// Texts from catalogues and string files are outside input. Before one is handed to printf, its
// conversions are checked against the arguments that the caller has.
#pragma once

#include <initializer_list>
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

// True when `format` has one conversion for each entry of `arguments`, with one of that entry's
// letters, and each takes one plain argument (no '*', no size prefix). "%%" is not a conversion.
constexpr bool format_takes(std::string_view format,
                            std::initializer_list<std::string_view> arguments)
{
    auto letters = arguments.begin();
    for (size_t at = format.find('%'); at != format.npos; at = format.find('%', at + 1)) {
        const size_t letter = format.find_first_not_of("-+ #.0123456789", at + 1);
        if (letter == format.npos || !format_field_is_modest(format.substr(at, letter - at)))
            return false;
        const bool escaped_percent = letter == at + 1 && format[letter] == '%';
        if (!escaped_percent &&
            (letters == arguments.end() || letters++->find(format[letter]) == format.npos))
            return false;
        at = letter;
    }
    return letters == arguments.end();
}

constexpr bool format_takes_one(std::string_view format, std::string_view letters)
{
    return format_takes(format, {letters});
}
