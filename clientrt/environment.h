// Settings. A value comes from the first of: the process environment, a value pushed by this
// thread, the user's .delvanta, the product's etc/delvanta.rc, the built-in default. All but the
// first serve only the names in env_variables.h. A thread reads the two files once, on first use.
#pragma once

#include <cstdint>

enum : int32_t {
    ENV_NO_MEMORY = -2,
    ENV_UNKNOWN_NAME = -5,
    ENV_NULL_NAME = -7,
};

// Null when there is no value. Leaves 0, ENV_UNKNOWN_NAME or ENV_NULL_NAME in tls_block.env_status.
const char *env_get(const char *name);
const char *env_get_alt(const char *name);

// Gives a known variable a copy of `value` (which may be null) in this thread; 0 or a code above.
int32_t env_push_value(const char *name, const char *value);

// Sets a variable of the process environment, for every thread; 0 or ENV_NO_MEMORY.
int32_t env_put(const char *name, const char *value);

// The level of native-language support: 1 or 2 when DBNLS is exactly that, else 0.
int env_dbnls();

int file_readable(const char *path);
