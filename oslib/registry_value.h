// Private to the OS layer: registry reads that check a value's type and size. Each returns 0 or a
// Win32 error, and leaves its output alone on failure.
#pragma once

#include "common/win_handle.h"

#include <string>

LONG reg_read_number(HKEY root, const std::string &path, const char *name, DWORD &number);

// `max_bytes` counts the terminator, which the stored value may lack.
LONG reg_read_text(HKEY root, const std::string &path, const char *name, DWORD max_bytes,
                   std::string &text);
