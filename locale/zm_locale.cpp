// Creating locale objects, and emptying, copying and freeing their categories.
#include "locale/zm_locale.h"

#include "locale/zm_debug_log.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_memory.h"
#include "locale/zm_table.h"
#include "locale/zm_text.h"

#include <cinttypes>
#include <cstdio>
#include <span>

namespace
{

// Builds locale objects and moves their six categories between empty, owned and borrowed states.
// Most changes to a category come down to assign_category, which overwrites one category's block,
// names included; clearing uses EMPTY_LOCALE as its source and copying uses another object.
// Because that step overwrites pointers without freeing the category's own data, zm_free_category
// has to run first on anything loaded. The borrowed flag then decides whether the data is freed
// with the object or left to its source, while derived data such as lconv texts and eras belongs
// to each object.
constexpr double INITIAL_CASE_EXPANSION = 1.0;
constexpr double INITIAL_COLLATION_EXPANSION = 4.0;

// Being constexpr, it lets the two static locales below exist before any code runs, and gives
// clear_category a constant to copy from.
constexpr zm_locale empty_locale(int32_t error)
{
    // The braces do not zero everything: the fields of monetary_format start at INT32_MAX and
    // those in lconv at INT8_MAX, their "not available" values.
    zm_locale locale{};
    locale.error = error;
    locale.case_expansion = INITIAL_CASE_EXPANSION;
    locale.collation_expansion = INITIAL_COLLATION_EXPANSION;
    return locale;
}

constexpr zm_locale EMPTY_LOCALE = empty_locale(0);

// Both arrays have the same Size, so a name that leaves room for its own terminator also leaves
// room for the wide zero written at the end of the output.
template <size_t Size> void widen_name(zm_wchar (&wide)[Size], const char (&name)[Size])
{
    // The cast keeps bytes above 127 positive where char is signed: byte 0xE9 becomes 233, not a
    // sign-extended value.
    const auto as_wide = [](char c) { return static_cast<uint8_t>(c); };
    *std::ranges::transform(zm_stored_name(name), wide, as_wide).out = 0;
}

void widen_names(zm_locale &locale, int category)
{
    widen_name(locale.wide_codeset_names[category], locale.codeset_names[category]);
    widen_name(locale.wide_locale_names[category], locale.locale_names[category]);
}

// Overwrites a category with another object's, pointers and all. What the target had derived from
// its old data is dropped.
void assign_category(zm_locale &target, const zm_locale &source, int category)
{
    switch (category) {
    case ZM_LC_CTYPE:
        target.ctype = source.ctype;
        target.case_expansion = source.case_expansion;
        target.single_byte = 0; // the flag promises the fast tables
        // These were computed from the old ctype data, so they must go with it; zm_derive_locale
        // makes new ones after a copy.
        zm_free_fast_tables(target);
        break;
    case ZM_LC_COLLATE:
        target.collate = source.collate;
        target.collate_lists = source.collate_lists;
        target.collation_expansion = source.collation_expansion;
        break;
    case ZM_LC_NUMERIC:
        target.numeric = source.numeric;
        target.numeric_signs = source.numeric_signs;
        zm_free_lconv_numeric(target.lconv);
        break;
    case ZM_LC_MONETARY:
        target.monetary = source.monetary;
        target.monetary_format = source.monetary_format;
        zm_free_lconv_monetary(target.lconv);
        break;
    case ZM_LC_TIME:
        target.time = source.time;
        // The block copy has just brought in the source's eras pointer. Leaving it would make two
        // objects free the same table, since zm_free_category releases eras even for a borrowed
        // category. era_count stays as copied.
        target.time.eras = nullptr;
        break;
    case ZM_LC_MESSAGES:
        target.messages = source.messages;
        break;
    }
    // Names decide whether a category counts as loaded, so copying them from EMPTY_LOCALE is what
    // marks it empty.
    zm_store_name(target.codeset_names[category], zm_stored_name(source.codeset_names[category]));
    zm_store_name(target.locale_names[category], zm_stored_name(source.locale_names[category]));
    widen_names(target, category);
}

// A bad category gets an error number; a static locale keeps the one that it has.
bool may_change(zm_locale *locale, int category)
{
    // Null is refused here as well, with no error number stored.
    if (!zm_is_real_locale(locale))
        return false;
    if (!zm_is_category(category))
        zm_set_error(locale, ZM_ERANGE);
    return zm_is_category(category);
}

// Drops the pointers without freeing what they lead to, so the caller must have released or never
// filled them. Resetting the flag matters as much: new data read in later belongs to this object.
void clear_category(zm_locale &locale, int category)
{
    assign_category(locale, EMPTY_LOCALE, category);
    locale.borrowed[category] = false;
}

// Assigns through the reference even on failure, so the field is then null and can still go
// through the normal freeing path.
bool create_table(zm_table *&table)
{
    const uint16_t default_element = 0;
    table = zm_table_create(sizeof default_element, 0, &default_element);
    return table != nullptr;
}

// Only LC_CTYPE and LC_COLLATE need tables when empty; the others succeed at once. If the second
// LC_CTYPE table fails, the first stays in the locale and is freed with the category.
bool create_empty_tables(zm_locale &locale, int category)
{
    if (category == ZM_LC_CTYPE)
        return create_table(locale.ctype.characters) && create_table(locale.ctype.case_table);
    return category != ZM_LC_COLLATE || create_table(locale.collate.rows);
}

// 0, or the reason why the category cannot be copied.
int32_t zm_check_copy_cat(const zm_locale &target, const zm_locale &source, int category)
{
    // A category with just one of its names counts as not loaded here, yet the next test refuses a
    // target that has even one.
    if (!*source.codeset_names[category] || !*source.locale_names[category])
        return ZM_ENOTLOADED;
    if (*target.codeset_names[category] || *target.locale_names[category])
        return ZM_ELOADED;
    return 0;
}

int zm_copy_category(zm_locale *target, const zm_locale &source, int category)
{
    // An empty target still owns its empty tables, which would leak if the assignment overwrote
    // them.
    zm_free_category(target, category);
    assign_category(*target, source, category);
    // Set before anything below can fail; otherwise, freeing the target after a failure would free
    // the source's data.
    target->borrowed[category] = true;
    if ((category == ZM_LC_NUMERIC && zm_build_lconv_numeric(target) != 0) ||
        (category == ZM_LC_MONETARY && zm_build_lconv_monetary(target) != 0))
        return -1;
    // The era table is the copy's own, parsed from the shared strings; without one it has no eras.
    // A copy whose strings do not parse simply has no eras; only running out of memory fails it.
    if (category == ZM_LC_TIME && target->time.era_count > 0) {
        // A failed parse leaves its own error number behind, so the earlier one is kept here and
        // put back once the failure has been judged harmless.
        const int32_t error = *_zm_ext_errno(target);
        if (zm_build_era_table(target, target->time) != 0 && *_zm_ext_errno(target) == ZM_ENOMEM)
            return -1;
        zm_set_error(target, error);
    }
    return zm_derive_locale(target);
}

} // namespace

// may_change turns these two away, so their error numbers stay as set here however often they are
// handed out.
constinit zm_locale zm_no_memory_locale = empty_locale(ZM_ENOMEM);
constinit zm_locale zm_no_file_locale = empty_locale(ZM_EOPEN);

bool zm_is_real_locale(const zm_locale *locale)
{
    return locale && locale != &zm_no_memory_locale && locale != &zm_no_file_locale;
}

int ZM_API zm_create_null_locale_4(zm_locale **result)
{
    if (!result)
        return -1;
    *result = &zm_no_memory_locale;
    zm_locale *locale = zm_new<zm_locale>();
    if (!locale)
        return -1;
    zm_set_error(locale, 0); // the errno hook may keep the word elsewhere
    // If a category fails, the half-built object is destroyed and the caller keeps the static
    // no-memory locale stored in the result above.
    for (const int category : ZM_CATEGORIES) {
        if (zm_make_null_category(locale, category) != 0) {
            zm_destroy_locale(locale);
            return -1;
        }
    }
    *result = locale;
    return 0;
}

// Expects a category that is already freed or was never filled, because clearing overwrites its
// pointers.
int ZM_API zm_make_null_category(zm_locale *locale, int category)
{
    if (!may_change(locale, category))
        return -1;
    clear_category(*locale, category);
    return create_empty_tables(*locale, category) ? 0 : zm_fail(locale, ZM_ENOMEM);
}

int ZM_API zm_free_category(zm_locale *locale, int category)
{
    if (!may_change(locale, category))
        return -1;
    // Done whether or not the category is borrowed, and before clearing, which would lose both the
    // pointer and the era_count needed to walk the table.
    if (category == ZM_LC_TIME)
        zm_free_era_table(locale->time);
    if (!locale->borrowed[category])
        zm_free_category_data(*locale, category);
    // Removes the pointers that zm_free_category_data leaves dangling, so freeing the category a
    // second time finds nothing to free.
    clear_category(*locale, category);
    return 0;
}

// Takes a heap object only. Null and the static locales have to be ruled out by the caller, as
// zm_locale_cache_release does, because zm_free runs whatever the loop returned.
void zm_destroy_locale(zm_locale *locale)
{
    for (const int category : ZM_CATEGORIES)
        zm_free_category(locale, category);
    zm_free(locale);
}

void zm_free_locale(zm_locale *locale)
{
    // With 64-bit pointers the text takes 17 characters, up to 16 digits, a newline and the zero:
    // 35 bytes at most.
    char line[48];
    std::snprintf(line, sizeof line, "freeing locale 0x%" PRIxPTR "\n",
                  reinterpret_cast<uintptr_t>(locale));
    zm_debug_log(line);
    zm_destroy_locale(locale);
}

int ZM_API zm_copy_cat(zm_locale *target, const zm_locale *source, int category)
{
    // ZM_LC_ALL is no single category, so LC_CTYPE stands in for it to get the check on the locale
    // itself.
    if (!may_change(target, category == ZM_LC_ALL ? ZM_LC_CTYPE : category))
        return -1;
    if (!source)
        return zm_fail(target, ZM_ENULL);
    // For one category the span points at the parameter, which lives as long as this call.
    const std::span<const int> categories =
        category == ZM_LC_ALL ? ZM_CATEGORIES : std::span<const int>(&category, 1);
    // All checks come before the first copy, so a refused request changes no category. A failure
    // in the second loop is different: categories copied by then stay in the target.
    for (const int each : categories)
        if (const int32_t error = zm_check_copy_cat(*target, *source, each))
            return zm_fail(target, error);
    for (const int each : categories)
        if (zm_copy_category(target, *source, each) != 0)
            return -1;
    return 0;
}

// Gives 1 even for null or a static locale, which it leaves untouched.
int ZM_API zm_widen_category_names(zm_locale *locale)
{
    if (zm_is_real_locale(locale))
        for (const int category : ZM_CATEGORIES)
            widen_names(*locale, category);
    return 1;
}
