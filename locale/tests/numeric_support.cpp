// Conversions between the tests' byte strings and the locale's wide values.
#include "locale/tests/numeric_support.h"

#include <gtest/gtest.h>

#include <vector>

// Converts texts between a locale's bytes and its wide values; a failed conversion fails the test
// and yields an empty string.
wide_string wide(zm_locale *locale, std::string_view bytes)
{
    std::string terminated(bytes);
    terminated.append(4, '\0');
    // Each character takes at least one byte, so bytes.size() values and a terminator are enough.
    std::vector<zm_wchar> values(bytes.size() + 1);
    const int count =
        _zm_im_mbstowcs(locale, values.data(), terminated.data(), static_cast<int>(values.size()));
    EXPECT_GE(count, 0) << "not a text of the locale: " << bytes;
    return wide_string(values.data(), count < 0 ? 0 : count);
}

std::string narrow(zm_locale *locale, const zm_wchar *text)
{
    // Room for four bytes per value, terminator included, and four spare.
    std::vector<char> bytes(4 * (std::char_traits<zm_wchar>::length(text) + 1) + 4);
    const int count = _zm_get_mbstring(locale, bytes.data(), text, static_cast<int>(bytes.size()));
    EXPECT_GE(count, 0);
    return std::string(bytes.data(), count < 0 ? 0 : count);
}
