// Wide texts of a test locale for the numeric and monetary tests.
#pragma once

#include "locale/locale.h"
#include "locale/zm_numeric.h"

#include <string>
#include <string_view>

using wide_string = std::basic_string<zm_wchar>;

// The locale's characters of a multibyte text.
wide_string wide(zm_locale *locale, std::string_view bytes);
// The multibyte text of wide values.
std::string narrow(zm_locale *locale, const zm_wchar *text);
