// What the locale object's own units, and the code that loads locales, call of one another.
#pragma once

#include "locale/zm_locale.h"

// Not null and not one of the two static objects: it may be changed and freed.
bool zm_is_real_locale(const zm_locale *locale);

// Frees the object and all that it owns, without asking the cache. zm_free_locale also logs it.
void zm_destroy_locale(zm_locale *locale);
void zm_free_locale(zm_locale *locale);

// Frees what was read into a category and leaves the pointers dangling, for the caller to reset.
void zm_free_category_data(zm_locale &locale, int category);

// These free what is derived from the categories, which even a copy owns, and reset the pointers.
void zm_free_fast_tables(zm_locale &locale);
void zm_free_lconv_numeric(zm_lconv &lconv);
void zm_free_lconv_monetary(zm_lconv &lconv);
void zm_free_era_table(zm_time_data &time);

// The loader's side, which the cache and category copying rest on.

// Loads one category or all. The result names what is loaded and is freed with zm_destroystring;
// null with an error number on failure.
char *zm_setlocale_dir(zm_locale *locale, int category, const char *names, const char *directory);

// Each gives 0, or -1 with ZM_ENOMEM. LC_CTYPE may still be empty when they are called.
int zm_derive_locale(zm_locale *locale); // flags, fast tables, dispatch, code-set agreement
int zm_build_lconv_numeric(zm_locale *locale);
int zm_build_lconv_monetary(zm_locale *locale);
