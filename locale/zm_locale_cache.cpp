// The shared locales: one counted object for each set of locale files. A process has only a few, so
// they are kept in a list.
#include "locale/zm_hooks.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_memory.h"
#include "locale/zm_spec.h"

#include <cstring>

namespace
{

struct zm_locale_cache_entry {
    char *name;
    zm_locale *locale;
    int32_t references;
    zm_locale_cache_entry *next;
};

zm_locale_cache_entry *shared_locales;

zm_locale_cache_entry *zm_locale_cache_find(const char *name)
{
    zm_locale_cache_entry *entry = shared_locales;
    while (entry && std::strcmp(entry->name, name) != 0)
        entry = entry->next;
    return entry;
}

bool zm_locale_cache_add(const char *name, zm_locale *locale)
{
    auto *entry = zm_new<zm_locale_cache_entry>();
    char *copy = entry ? zm_strdup(name) : nullptr;
    if (!copy) {
        zm_free(entry);
        return false;
    }
    *entry = {copy, locale, 1, shared_locales};
    shared_locales = entry;
    return true;
}

// Drops one reference; true when the object is now the caller's to free.
bool zm_locale_cache_release(zm_locale *locale)
{
    if (!zm_is_real_locale(locale))
        return false;
    zm_locale_cache_entry **link = &shared_locales;
    while (*link && (*link)->locale != locale)
        link = &(*link)->next;
    if (zm_locale_cache_entry *entry = *link) {
        if (--entry->references > 0)
            return false;
        *link = entry->next;
        zm_free(entry->name);
        zm_free(entry);
    }
    return true;
}

} // namespace

int ZM_API zm_lc_load(zm_locale **result, const char *spec, const char *registry_path,
                      const char *directory)
{
    if (!result)
        return -1;
    if (!spec) {
        *result = &zm_no_file_locale;
        return -1;
    }
    // What is no specifier may still be a name that the loader knows: a file name, or "native".
    char file_names[ZM_SPEC_LIST_SIZE];
    const bool is_spec =
        zm_lc_spec2lc_fname(nullptr, spec, file_names, registry_path, nullptr) == 0;
    const char *key = is_spec ? file_names : spec;

    if (zm_locale_cache_entry *entry = zm_locale_cache_find(key)) {
        entry->references++;
        *result = entry->locale;
        return 0;
    }
    if (zm_create_null_locale_4(result) != 0)
        return -1;
    zm_locale *locale = *result;
    zm_destroystring(zm_setlocale_dir(locale, ZM_LC_ALL, key, directory));
    if (*_zm_ext_errno(locale) != 0)
        return -1;
    return zm_locale_cache_add(key, locale) ? 0 : zm_fail(locale, ZM_ENOMEM);
}

int ZM_API zm_lc_unload(zm_locale *locale)
{
    if (zm_locale_cache_release(locale))
        zm_free_locale(locale);
    return 0;
}

int ZM_API zm_free_nonshared_loc(zm_locale *locale)
{
    if (zm_locale_cache_release(locale))
        zm_destroy_locale(locale);
    return 0;
}
