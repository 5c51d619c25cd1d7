// The code-set registry turns a code set's name into the 16-bit number that file names carry.
//
// Look-ups are answered from one of three sources: the registry file itself, read each time (at
// start, and after zm_free_registry_cache); the cache (after zm_cache_registry has read at least
// one entry); or a built-in table (after zm_cache_registry has failed).
//
// A null registry path means the file "registry", found by the data-file search.
#pragma once

#include "locale/zm_base.h"

#include <cstddef>

inline constexpr uint16_t ZM_NO_CODESET = 0xE000;
inline constexpr size_t ZM_MAX_CODESET_NAME_LENGTH = 21;

extern "C" {

// Case does not matter, nor does anything after the 21st character. A decimal number that is not
// registered as a name stands for itself. Fails with ZM_EINVAL for an unknown name; when reading
// the file, also with ZM_ENOFILE or ZM_EBADFILE.
uint16_t ZM_API zm_cs_name2cs_num(void *error_object, const char *name, const char *registry_path);

// Reads the file afresh. Fails with ZM_ENOFILE, ZM_EBADFILE or ZM_ENOMEM.
int ZM_API zm_cache_registry(void *error_object, const char *registry_path);

int ZM_API zm_free_registry_cache();
}
