// The registry key of the object-relational product, which the product key helpers and the service
// installer share.
#pragma once

#include <windows.h>

inline constexpr char product_key_path[] = "SOFTWARE\\Bexmoor\\Bexmoor ORDBMS";
inline constexpr char parameter_file_value[] = "BX_SYSPARAMS";

// Creates the key when missing. Returns the Win32 error.
LONG set_product_value(const char *name, const char *text);
