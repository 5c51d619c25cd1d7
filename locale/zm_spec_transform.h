// Conversions between simple specifiers, per-category specifiers and lists of file names.
//
// A specifier may lack its code set here, and is at most 32 characters long; a per-category text
// names all six categories. Outputs fit in ZM_SPEC_LIST_SIZE bytes. Malformed input fails with
// ZM_EINVAL, and a code set that cannot be looked up with the registry's own error.
#pragma once

#include "locale/zm_base.h"

extern "C" {

// Six entries with the specifier in lower case.
int ZM_API zm_lc_short2lc_long(void *error_object, const char *spec, char *output,
                               const char *registry_path);

// The specifier that all six entries spell, in lower case. It is written even when its code set
// then turns out to be unknown.
int ZM_API zm_lc_spec2lc_short(void *error_object, const char *spec, char *output,
                               const char *registry_path);

// One entry's specifier, with language and territory in lower case. All entries must be of one code
// set. A category that does not exist succeeds and writes nothing.
int ZM_API zm_lc_spec2category(void *error_object, const char *spec, int category, char *output,
                               const char *registry_path);

// Turns entries that name locale files into specifiers. ZM_ENOFILE when one of the files is not in
// the directory or, without a directory, is not found by the data-file search.
int ZM_API zm_lc_fname2lc_spec(void *error_object, const char *file_names, char *output,
                               const char *directory);
}
