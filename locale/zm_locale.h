// The locale object, which nearly every function of the library takes first, and its life cycle.
//
// An object owns its data, except for categories that zm_copy_cat took from another object: those
// stay the source's, and the source must outlive the copy. A loaded object may be read by several
// threads, but loading, copying and releasing must not run side by side.
#pragma once

#include "locale/zm_locale_data.h"

#include <cstddef>

inline constexpr size_t ZM_CODESET_NAME_SIZE = 21;
inline constexpr size_t ZM_LOCALE_NAME_SIZE = 32;

struct zm_locale;

// The forms of these functions that suit the code set and its collation, chosen after loading.
struct zm_dispatch {
    int(ZM_API *collate)(zm_locale *, const char *a, const char *b);
    int(ZM_API *collate_counted)(zm_locale *, const char *a, int a_bytes, const char *b,
                                 int b_bytes);
    int(ZM_API *collation_key)(zm_locale *, char *key, const char *text, int key_size);
    int(ZM_API *widen)(zm_locale *, zm_wchar *output, const char *text, int capacity);
    int(ZM_API *widen_counted)(zm_locale *, zm_wchar *output, const char *text, int bytes,
                               int capacity);
};

// Programs outside are handed this object, so the order of its fields is fixed.
struct zm_locale {
    int32_t error;
    zm_dispatch dispatch;
    double case_expansion;      // the most that case mapping lengthens a string
    double collation_expansion; // the longest collating element or expansion, at least 4
    zm_fast_tables fast;
    int32_t single_byte;           // every character is one byte
    int32_t collate_by_code_value; // the weights need not be consulted
    zm_collate_lists collate_lists;
    zm_ctype_data ctype;
    zm_collate_data collate;
    zm_numeric_data numeric;
    zm_monetary_data monetary;
    zm_signs numeric_signs; // part of LC_NUMERIC
    zm_monetary_format<int32_t, INT32_MAX> monetary_format;
    zm_messages_data messages;
    zm_time_data time;
    zm_lconv lconv;
    // A category is loaded when it has both names. Fill them with zm_store_name.
    zm_per_category<char[ZM_CODESET_NAME_SIZE]> codeset_names;
    zm_per_category<zm_wchar[ZM_CODESET_NAME_SIZE]> wide_codeset_names;
    zm_per_category<char[ZM_LOCALE_NAME_SIZE]> locale_names; // a file name, or "native"
    zm_per_category<zm_wchar[ZM_LOCALE_NAME_SIZE]> wide_locale_names;
    zm_per_category<bool> borrowed; // the category's data belongs to another object
};
static_assert(offsetof(zm_locale, error) == 0);
static_assert(sizeof(void *) != 4 ||
              (offsetof(zm_locale, dispatch) == 4 && offsetof(zm_locale, case_expansion) == 24 &&
               offsetof(zm_locale, fast) == 40 && offsetof(zm_locale, single_byte) == 52 &&
               offsetof(zm_locale, collate_lists) == 60 && offsetof(zm_locale, ctype) == 68));

// What a creation function hands out when it has no object to put the error in: ZM_ENOMEM and
// ZM_EOPEN. The functions below leave these two alone, so releasing them is harmless.
extern zm_locale zm_no_memory_locale;
extern zm_locale zm_no_file_locale;

extern "C" {

// An object whose categories are all empty.
int ZM_API zm_create_null_locale_4(zm_locale **result);

// Frees what one category owns. Until zm_make_null_category it lacks even its empty tables.
int ZM_API zm_free_category(zm_locale *locale, int category);

// Gives a freed category its empty state, ready to be read into. Fails with ZM_ENOMEM.
int ZM_API zm_make_null_category(zm_locale *locale, int category);

// The process's one object for a specifier, loaded on first use and counted. Specifiers that name
// the same files share it, whatever the directory. On failure the result still holds an object,
// which has the error and is to be released.
int ZM_API zm_lc_load(zm_locale **result, const char *spec, const char *registry_path,
                      const char *directory);

// Releases an object from zm_lc_load or from a creation function.
int ZM_API zm_lc_unload(zm_locale *locale);

// Makes the source's category, or all six for ZM_LC_ALL, part of the target too. The source's must
// be loaded (ZM_ENOTLOADED) and the target's empty (ZM_ELOADED), or nothing is copied.
int ZM_API zm_copy_cat(zm_locale *target, const zm_locale *source, int category);

// Releases an object that was built with zm_copy_cat.
int ZM_API zm_free_nonshared_loc(zm_locale *locale);

// Brings the wide code-set and locale names up to date. The result is 1.
int ZM_API zm_widen_category_names(zm_locale *locale);
}

// Loading from locale object files.
extern "C" {

// A new object from "default.lco": the directory's (it ends with its separator), else the one that
// the data-file search finds. 0; or -1 with the object and its error, or with zm_no_file_locale
// when there is no file, or zm_no_memory_locale.
int ZM_API zm_createlocale2_4(zm_locale **result, const char *directory);
int ZM_API zm_createlocale_4(zm_locale **result);

// Loads a category, or all for ZM_LC_ALL, from the files that the names text names (null: loads
// nothing). The result names what is loaded and is freed with zm_destroystring; null with the
// error number on failure, categories loaded before the failure keeping their new data.
char *ZM_API zm_setlocale_4(zm_locale *locale, int category, const char *names);
}
