// Reading registry values, which are outside input: any length, any type, with or without a
// terminator.
#pragma once

#include <windows.h>

#include <string>

struct RegistryText {
    DWORD type = REG_NONE;
    std::string text; // up to the first zero byte
};

// The value as it is stored (an expandable string stays unexpanded). Returns the Win32 error.
// Throws std::bad_alloc.
LONG read_registry_value(HKEY key, const char *name, RegistryText &value);

inline bool is_string(const RegistryText &value)
{
    return value.type == REG_SZ || value.type == REG_EXPAND_SZ;
}
