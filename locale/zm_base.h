// What the whole locale library shares: its calling convention, error numbers and categories.
#pragma once

#include <cstdint>

// The convention of exported functions and of the functions that a host hands to the library.
#ifdef _WIN32
#define ZM_API __stdcall
#else
#define ZM_API
#endif

// A character's bytes read as one big-endian number. It is not a Unicode value.
using zm_wchar = uint32_t;

enum : int32_t {
    ZM_EILSEQ = 1,      // illegal byte sequence
    ZM_ENULL = 2,       // null argument
    ZM_ENOMEM = 3,      // no memory
    ZM_ENEGATIVE = 4,   // negative count, or a grouping list longer than 15
    ZM_EORDER = 5,      // an end before its start
    ZM_EINVAL = 7,      // malformed specifier or name, incomplete character, unknown code set
    ZM_EOPEN = 8,       // a data file cannot be opened
    ZM_ERANGE = 9,      // bad index, length or category
    ZM_EBADFILE = 11,   // malformed data file
    ZM_ECODESETS = 12,  // the categories of a locale name different code sets
    ZM_EIO = 13,        // a stream or a writer failed
    ZM_ETOOSMALL = 14,  // output buffer too small
    ZM_ENOFILE = 15,    // no registry file, or a locale file that is named does not exist
    ZM_EEOF = 16,       // end of file
    ZM_EEND = 17,       // end of input without the end-of-file or error indicator
    ZM_ENOTLOADED = 18, // the category to copy from is not loaded
    ZM_ELOADED = 19,    // the category to copy into is loaded
    ZM_ETOODEEP = 21,   // a table's characters are longer than allowed
    ZM_EERA = 49,       // a malformed era string
    ZM_ECALENDAR = 50,  // an unknown calendar
    ZM_EVERSION = 51,   // a locale file of another compiler version
    ZM_ESETLOCALE = 55, // a category could not be loaded
    ZM_ECOUNTS = 56,    // of two counts, one is -1 and the other is not
    ZM_ENOCTYPE = 57,   // a category is set up before LC_CTYPE is loaded
    ZM_EOTHERSET = 58,  // a category's file is of another code set than LC_CTYPE
};

enum : int {
    ZM_LC_ALL = 1,
    ZM_LC_CTYPE,
    ZM_LC_COLLATE,
    ZM_LC_NUMERIC,
    ZM_LC_MONETARY,
    ZM_LC_TIME,
    ZM_LC_MESSAGES,
};

inline constexpr int ZM_CATEGORY_COUNT = 6;
inline constexpr int ZM_CATEGORIES[ZM_CATEGORY_COUNT] = {
    ZM_LC_CTYPE, ZM_LC_COLLATE, ZM_LC_NUMERIC, ZM_LC_MONETARY, ZM_LC_TIME, ZM_LC_MESSAGES};

// One of the six; ZM_LC_ALL is not.
constexpr bool zm_is_category(int category)
{
    return category >= ZM_LC_CTYPE && category <= ZM_LC_MESSAGES;
}

// One value for each category, indexed by the category's number.
template <typename T> struct zm_per_category {
    T values[ZM_CATEGORY_COUNT];

    constexpr T &operator[](int category) { return values[category - ZM_LC_CTYPE]; }
    constexpr const T &operator[](int category) const { return values[category - ZM_LC_CTYPE]; }
};
