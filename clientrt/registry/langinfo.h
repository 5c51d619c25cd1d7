// The system default locale's language and date order.
#pragma once

#include <cstdint>

enum : int32_t {
    LANGINFO_DATE_ORDER = 1, // the date separator, then the order: "/M/D/Y" for M/d/yy
    LANGINFO_LANGUAGE = 100, // abbreviated, such as "ENU"
};

// Empty for any other item and on failure. All threads share the one buffer.
extern "C" char *nl_langinfo(int32_t item);
