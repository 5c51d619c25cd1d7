// Locale specifiers, and the names of the data files that they stand for.
//
//   simple specifier   en_US.8859-1@euro     the code set is a registered name or a number
//   per-category       ZM_CTYPE = en_US.819 ; ZM_TIME = de_DE.819      all of one code set
//   locale file        en_us\0333euro.lco
//   message directory  en_us\0333
//   conversion file    033304e4.cvo
//
// Malformed input and an unknown code set fail with ZM_EINVAL and leave the output as it was. The
// registry path and the directory may be null.
#pragma once

#include "locale/zm_base.h"

#include <cstddef>

// Output sizes with the terminator, not counting directory prefixes.
inline constexpr size_t ZM_LOCALE_FILE_NAME_SIZE = 19;
inline constexpr size_t ZM_MESSAGE_DIRECTORY_SIZE = 11;
inline constexpr size_t ZM_CONVERSION_FILE_NAME_SIZE = 13;
inline constexpr size_t ZM_SPEC_LIST_SIZE = 288; // any per-category text

// Writes the directory and ZM_DIR_MARKER, or nothing for a null or empty directory, and then a
// terminator, at which the result points.
char *zm_put_dir_prefix(char *output, const char *directory);

extern "C" {

// Also takes a bare code-set name or number. ZM_NO_CODESET on failure.
uint16_t ZM_API zm_lc_spec2cs_num(void *error_object, const char *spec, const char *registry_path);

// One file name for a simple specifier. A per-category specifier keeps its form, with the directory
// prefix and a file name in each entry.
int ZM_API zm_lc_spec2lc_fname(void *error_object, const char *spec, char *output,
                               const char *registry_path, const char *directory);

// Of a per-category specifier, the ZM_MESSAGES entry counts. The directory is not used.
int ZM_API zm_lc_spec2msg_dname(void *error_object, const char *spec, char *output,
                                const char *registry_path, const char *directory);

int ZM_API zm_cs_nums2cv_fname(void *error_object, uint16_t first, uint16_t second, char *output,
                               const char *directory);

// The pieces are "en_US", the code set's number in decimal and the modifier: 6, 6 and 5 bytes with
// their terminators. A longer number or modifier is cut.
int ZM_API zm_lc_pieces2lc_spec(void *error_object, const char *language_territory,
                                const char *codeset, const char *modifier, char *output);
int ZM_API zm_lc_fname2lc_pieces(void *error_object, const char *file_name,
                                 char *language_territory, char *codeset, char *modifier);

// The canonical form: EN_us.8859-1 becomes en_US.819.
int ZM_API _zm_lc_short_spec2lc_short_norm(void *error_object, const char *spec, char *output,
                                           const char *registry_path);

// The same for either form. A per-category text must begin with all six entries, each ended by
// " ; "; what follows them is ignored.
int ZM_API zm_lc_spec2lc_norm(void *error_object, const char *spec, char *output,
                              const char *registry_path);

// 0 when the text has the syntax of a per-category specifier. Code sets are optional here, and are
// neither looked up nor compared.
int ZM_API zm_is_lc_spec(void *error_object, const char *text);
}
