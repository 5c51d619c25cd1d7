// The client runtime's error codes. Each is also the number of its catalogue message.
#pragma once

#include <cstdint>

enum : int32_t {
    ERR_NO_MEMORY = -406,
    ERR_DATE_FORMAT = -1212,

    ERR_MSG_CANNOT_OPEN = -1227,
    ERR_MSG_NOT_FOUND = -1228,
    ERR_MSG_NOT_A_CATALOGUE = -1229,
    ERR_MSG_NO_PATH = -1230,
    ERR_MSG_DAMAGED = -1231, // the index, or the text that it points at, is not all there
    ERR_MSG_TRUNCATED = -1232,

    ERR_LOCALE_LOAD = -23101,
    ERR_LOCALE_NO_MEMORY = -23102,
    ERR_LOCALE_CONVERSION_FILE = -23104,
    ERR_LOCALE_CREATE = -23108,
    ERR_LOCALE_ENVIRONMENT = -23110,
    ERR_LOCALE_ARGUMENT = -23111,
    ERR_LOCALE_CODE_SETS_DIFFER = -23115,
};
