// Format strings and input texts from random bytes through the numeric and monetary formatters
// and scanners and the string-number readers, in the three numeric test locales.
//
// Input: a selector byte (locale, base, capacity), then the format, a newline, and the input text.
// The argument lists are fixed: a formatter's format keeps one numeric conversion (the others
// lose their %) and gets one argument of that conversion's type; the scanners get eight targets,
// each large enough for any string of the input.
#include "locale/locale.h"
#include "locale/zm_numeric.h"
#include "testsupport/fuzz.h"
#include "testsupport/locale_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{

zm_locale *locale_for(uint8_t selector)
{
    static const test::TestLocale latin1(test::latin1_locale());
    static const test::TestLocale comma(test::comma_locale());
    static const test::TestLocale euc(test::euc_numeric_locale());
    zm_locale *locales[] = {latin1.get(), comma.get(), euc.get()};
    return locales[selector % 3];
}

// Each byte is one wide value, so every text reaches the wide functions, valid or not.
std::vector<zm_wchar> wide_bytes(const std::string &bytes)
{
    std::vector<zm_wchar> values(bytes.begin(), bytes.end());
    for (zm_wchar &value : values)
        value &= 0xFF;
    values.push_back(0);
    return values;
}

std::string terminated(std::string bytes)
{
    return bytes.append(4, '\0');
}

// Keeps the first conversion of the format and takes the % from the others; its letter.
char single_conversion(std::string &format, bool &wide_argument)
{
    const char *letters = "diouxXbqeEfgGcs";
    char letter = 0;
    wide_argument = false;
    for (size_t at = 0; at < format.size(); at++) {
        if (format[at] == '*')
            format[at] = '1';
        if (format[at] != '%')
            continue;
        if (letter) {
            format[at] = '_';
            continue;
        }
        const size_t end = format.find_first_of(letters, at + 1);
        if (end == std::string::npos ||
            format.substr(at + 1, end - at - 1).find('%') != std::string::npos) {
            format[at] = '_';
            continue;
        }
        letter = format[end];
        wide_argument = format[end - 1] == 'l' || format[end - 1] == 'L';
        at = end;
    }
    return letter;
}

template <typename Format> void format_numbers(std::string format, Format call)
{
    bool wide_argument = false;
    const char letter = single_conversion(format, wide_argument);
    static const zm_wchar wide_text[] = {'w', 'i', 'd', 'e', 0};
    const std::string spec = terminated(format);
    if (std::strchr("eEfgG", letter) && letter)
        call(spec, -12345.678e20);
    else if (letter == 'c' && wide_argument)
        call(spec, zm_wchar{'c'});
    else if (letter == 'c' || (letter == 's' && !wide_argument))
        call(spec, "text\0\0\0");
    else if (letter == 's')
        call(spec, wide_text);
    else if (letter && wide_argument)
        call(spec, -123456789L);
    else if (letter)
        call(spec, -123456789);
    else
        call(spec, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    zm_locale *locale = locale_for(selector);
    const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t newline = rest.find('\n');
    const std::string format = rest.substr(0, newline);
    const std::string input = newline == std::string::npos ? "" : rest.substr(newline + 1);
    if (std::count(format.begin(), format.end(), '%') > 8)
        return 0;
    const int capacity = (selector >> 2) % 64;
    const int base = (selector >> 2) % 38;
    const auto wide_format = wide_bytes(format);
    const auto wide_input = wide_bytes(input);
    const std::string mb_format = terminated(format);
    const std::string mb_input = terminated(input);

    zm_wchar *end = nullptr;
    zm_wcstol(locale, wide_input.data(), &end, base, selector & 1);
    zm_wcstoul(locale, wide_input.data(), &end, base, selector & 2);
    zm_wcstod(locale, wide_input.data(), &end, selector & 1);
    char *mb_end = nullptr;
    zm_mbstol(locale, mb_input.c_str(), &mb_end, base, selector & 1);
    zm_mbstod(locale, mb_input.c_str(), &mb_end, selector & 2);

    // Scanners: eight targets, each room for any string of the input.
    const size_t room = 4 * (input.size() + 2) + 8;
    std::vector<std::vector<double>> targets(8, std::vector<double>(room / sizeof(double) + 1));
    void *t[8];
    for (int i = 0; i < 8; i++)
        t[i] = targets[i].data();
    zm_wcspnum(locale, wide_input.data(), wide_format.data(), t[0], t[1], t[2], t[3], t[4], t[5],
               t[6], t[7]);
    zm_mbspnum(locale, mb_input.c_str(), mb_format.c_str(), t[0], t[1], t[2], t[3], t[4], t[5],
               t[6], t[7]);
    zm_wcspmon(locale, wide_input.data(), wide_format.data(), t[0], t[1], t[2], t[3], t[4], t[5],
               t[6], t[7]);
    zm_mbspmon(locale, mb_input.c_str(), mb_format.c_str(), t[0], t[1], t[2], t[3], t[4], t[5],
               t[6], t[7]);

    // Formatters into buffers of exactly capacity + 1.
    std::vector<zm_wchar> wide_output(capacity + 1);
    std::vector<char> mb_output(capacity + 4);
    const double amounts[] = {1234.567, -0.005, 1e308, -2.5, 0, 999.996, 1e-300, -7};
    zm_wcsfmon(locale, wide_output.data(), capacity, wide_format.data(), amounts[0], amounts[1],
               amounts[2], amounts[3], amounts[4], amounts[5], amounts[6], amounts[7]);
    zm_mbsfmon(locale, mb_output.data(), capacity, mb_format.c_str(), amounts[0], amounts[1],
               amounts[2], amounts[3], amounts[4], amounts[5], amounts[6], amounts[7]);
    format_numbers(format, [&](const std::string &spec, auto argument) {
        const auto wide_spec = wide_bytes(spec.substr(0, spec.size() - 4));
        zm_wcsfnum(locale, wide_output.data(), capacity, wide_spec.data(), argument);
        zm_mbsfnum(locale, mb_output.data(), capacity, spec.c_str(), argument);
    });
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {
        std::string("\x01%'.2f|%d\n1,234.5 -42"),
        std::string("\x02%e %5s %-8x\n12.5e3 words ff"),
        std::string(1, '\0') + "%n %'i\n$1,234.57 USD 5.00",
        std::string("\x04%=*#6.1n %(n\n-$5.00"),
        std::string("\x05%'d %hd %ld %*d\n--1''234 7 8 9"),
        std::string("\x03%g %c %lc %%\n1e-5 x y %"),
        std::string("\x06%'f\n\xA1\xDD"
                    "1\xA1\xA4"
                    "234\xA1\xA5"
                    "5"),
    };
}
