// The registry library's string table: key and value names by id. Installations depend on them.
#pragma once

#include <cstdint>

enum : int32_t {
    REG_ID_SOFTWARE = 1,
    REG_ID_MAKER = 2,
    REG_ID_DBSPACETEMP = 15,
    REG_ID_DBPATH = 16,
    REG_ID_HOST = 20,
    REG_ID_USER = 21,
    REG_ID_PASSWORD = 22,
    REG_ID_SERVICE = 23,
    REG_ID_PROTOCOL = 24,
    REG_ID_PROTOCOL_LIST = 25,
    REG_ID_PASSWORD_FLAG = 27,
    REG_ID_OPTIONS = 42,
};

// Null for an id that has no string.
const char *reg_string(int32_t id);
