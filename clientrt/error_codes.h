// The client runtime's error codes. Each is also the number of its catalogue message.
#pragma once

#include <cstdint>

enum : int32_t {
    ERR_INVALID_CHARACTER = -941, // in a case shift
    ERR_NO_MEMORY = -406,

    // Value routines
    ERR_OVERFLOW = -1200,
    ERR_UNDERFLOW = -1201,
    ERR_BAD_YEAR = -1204,
    ERR_BAD_MONTH = -1205,
    ERR_BAD_DAY = -1206,
    ERR_DAY_NUMBER_RANGE = -1210,
    ERR_CENTURY = -1218,
    ERR_FIRST_FIELD_DIGITS = -1261,
    ERR_NOT_NUMERIC = -1262, // or a separator is missing
    ERR_FIELD_RANGE = -1263, // or a field has too many digits
    ERR_EXTRA_CHARACTERS = -1264,
    ERR_INTERVAL_TOO_LARGE = -1265,
    ERR_INCOMPATIBLE_QUALIFIERS = -1266,
    ERR_NO_VALID_DATE = -1267,
    ERR_BAD_QUALIFIER = -1268,
    ERR_FRACTION_POINT = -1271,

    ERR_DATE_FORMAT = -1212,
    ERR_DATE_NO_MEMORY = -1211,

    ERR_MSG_CANNOT_OPEN = -1227,
    ERR_MSG_NOT_FOUND = -1228,
    ERR_MSG_NOT_A_CATALOGUE = -1229,
    ERR_MSG_NO_PATH = -1230,
    ERR_MSG_DAMAGED = -1231, // the index, or the text that it points at, is not all there
    ERR_MSG_TRUNCATED = -1232,

    ERR_LOCALE_LOAD = -23101,
    ERR_LOCALE_NO_MEMORY = -23102,
    ERR_LOCALE_BAD_CHARACTER = -23103, // invalid or incomplete, in a conversion
    ERR_LOCALE_CONVERSION_FILE = -23104,
    ERR_LOCALE_CREATE = -23108,
    ERR_LOCALE_CTYPE_ZERO = -23109, // LC_CTYPE begins with '0'
    ERR_LOCALE_ENVIRONMENT = -23110,
    ERR_LOCALE_ARGUMENT = -23111,
    ERR_LOCALE_CONVERSION_ARGUMENT = -23112,
    ERR_LOCALE_CONVERSION = -23113,
    ERR_LOCALE_CODE_SETS_DIFFER = -23115,
};
