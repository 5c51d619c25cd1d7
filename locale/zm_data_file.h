// The search for the library's data files: locale files, conversion files and the registry.
#pragma once

#include "locale/zm_hooks.h"

#include <cstdio>

// Stands between a caller's directory and a file name, and means "open this; do not search".
inline constexpr char ZM_DIR_MARKER = '\xFF';

// Where each kind of file lives below the product's zmt directory, and its format's version.
inline constexpr char ZM_LOCALE_SUBDIRECTORY[] = "lc";
inline constexpr char ZM_LOCALE_VERSION[] = "11";
inline constexpr char ZM_REGISTRY_SUBDIRECTORY[] = "cm";
inline constexpr char ZM_REGISTRY_VERSION[] = "3";
inline constexpr char ZM_CONVERTER_SUBDIRECTORY[] = "cv";
inline constexpr char ZM_CONVERTER_VERSION[] = "9";

// Opens a data file for reading through the fopen hook; null with ZM_EOPEN when there is none.
//
// A marked or absolute name is opened as it is. Any other is looked for in the directories of
// ZM_PATH or, only when that is not set, in zmt\<subdirectory><version> and then zmt\<subdirectory>
// of the product directory. A path longer than ZM_MAX_PATH_LENGTH is never tried.
zm_stream zm_open_data_file(void *error_object, const char *name, const char *subdirectory,
                            const char *version);

// The same search with the C runtime's own fopen.
std::FILE *zm_open_data_file_crt(void *error_object, const char *name, const char *subdirectory,
                                 const char *version);

bool zm_has_dir_marker(const char *name);
zm_stream zm_open_marked_path(void *error_object, const char *name);
