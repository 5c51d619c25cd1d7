// Creating a locale from "default.lco", and loading one category or all of an object from the files
// that a names text or the environment names.
//
// Every file is closed exactly once, on the path that opened it.
#include "locale/zm_crt_file.h"
#include "locale/zm_data_file.h"
#include "locale/zm_lco.h"
#include "locale/zm_locale_internal.h"
#include "locale/zm_memory.h"
#include "locale/zm_text.h"

#include <cstring>

namespace
{

constexpr size_t MAX_NAMES_LENGTH = 311;
constexpr char NATIVE[] = "native";

// Indexed by category minus ZM_LC_CTYPE, so the order must follow the category numbers. An entry
// is both an environment variable and the key in a names text.
constexpr const char *VARIABLES[ZM_CATEGORY_COUNT] = {
    "ZM_CTYPE", "ZM_COLLATE", "ZM_NUMERIC", "ZM_MONETARY", "ZM_TIME", "ZM_MESSAGES"};

const char *variable_of(int category)
{
    return VARIABLES[category - ZM_LC_CTYPE];
}

using path_text = zm_text<ZM_MAX_PATH_LENGTH>;

zm_stream open_path(const path_text &path)
{
    // A path that did not fit counts as a failed open, so a cut-off path cannot open some other
    // file.
    return path.overflowed() ? nullptr : _zm_ext_fopen(path.c_str(), "r");
}

// The directory and the name with a separator between them, else the data-file search.
zm_stream open_locale_file(zm_locale *locale, const char *name, const char *directory)
{
    if (directory) {
        // An explicit directory is final: when the file does not open there, the data-file search
        // is not tried.
        const zm_stream stream = open_path(path_text().add(directory).add('\\').add(name));
        if (!stream)
            zm_set_error(locale, ZM_EOPEN);
        return stream;
    }
    return zm_open_data_file(locale, name, ZM_LOCALE_SUBDIRECTORY, ZM_LOCALE_VERSION);
}

int read_category_file(zm_locale *locale, int category, zm_stream stream)
{
    // This test comes before the free, so a missing file leaves the loaded category as it was.
    // Past it the old data is gone, even if the read then fails.
    if (!stream)
        return zm_fail(locale, ZM_EOPEN);
    zm_free_category(locale, category);
    int result = zm_make_null_category(locale, category);
    if (result == 0)
        result = zm_read_lco_category(stream, locale, category);
    _zm_ext_fclose(stream);
    return result;
}

// The name that a names text gives a category; false when it is too long to be a locale name.
bool resolve_name(int category, std::string_view names, char (&name)[ZM_LOCALE_NAME_SIZE])
{
    std::string_view resolved;
    if (!names.empty()) {
        resolved = names;
        // For ZM_LC_TIME, "ZM_CTYPE = a ; ZM_TIME = b ; " gives b: the view starts after the first
        // = that follows ZM_TIME, drops the blanks and stops at the next one. A space ends the
        // value, a semicolon does not. When the variable does not occur, the whole text is the
        // name.
        if (const size_t at = names.find(variable_of(category)); at != names.npos) {
            const size_t equals = names.find('=', at);
            // A variable without = gives an empty name, which zm_load_category_by_spec refuses
            // with ZM_EOPEN.
            resolved = equals == names.npos ? std::string_view() : names.substr(equals + 1);
            resolved.remove_prefix(std::min(resolved.find_first_not_of(' '), resolved.size()));
            resolved = resolved.substr(0, resolved.find(' '));
        }
    } else if (const char *all = zm_getenv_set("ZM_ALL")) {
        // Without a names text the environment decides: ZM_ALL overrides the category's own
        // variable, which overrides ZM_LANG.
        resolved = all;
    } else if (const char *own = zm_getenv_set(variable_of(category))) {
        resolved = own;
    } else if (const char *lang = zm_getenv_set("ZM_LANG")) {
        resolved = lang;
    } else {
        resolved = ZM_DEFAULT_LOCALE_FILE;
    }
    if (resolved.size() > ZM_MAX_LOCALE_NAME_LENGTH)
        return false;
    zm_store_name(name, resolved);
    return true;
}

} // namespace

int zm_load_native_category(zm_locale *locale, int category, const char *directory)
{
    return read_category_file(locale, category,
                              open_locale_file(locale, ZM_DEFAULT_LOCALE_FILE, directory));
}

int zm_load_category_by_spec(zm_locale *locale, int category, const char *names,
                             const char *directory, char (&name)[ZM_LOCALE_NAME_SIZE])
{
    if (!resolve_name(category, zm_view(names), name))
        return zm_fail(locale, ZM_ERANGE);
    // The word native selects the default file, yet name keeps "native", and that is what
    // zm_setlocale_dir records.
    if (std::string_view(name) == NATIVE)
        return zm_load_native_category(locale, category, directory);
    if (!*name)
        return zm_fail(locale, ZM_EOPEN);
    return read_category_file(locale, category, open_locale_file(locale, name, directory));
}

void zm_compose_locale_string(const zm_locale *locale, int category, char *result)
{
    // For ZM_LC_ALL the text reads "ZM_CTYPE = a ; ZM_COLLATE = b ; " and so on, with the blanks
    // that resolve_name needs to find where a value ends.
    zm_text<ZM_SETLOCALE_RESULT_SIZE - 1> text;
    if (category != ZM_LC_ALL)
        text.add(zm_stored_name(locale->locale_names[category]));
    else
        for (const int each : ZM_CATEGORIES)
            text.add(variable_of(each))
                .add(" = ")
                .add(zm_stored_name(locale->locale_names[each]))
                .add(" ; ");
    text.copy_to(result);
}

char *zm_setlocale_dir(zm_locale *locale, int category, const char *names, const char *directory)
{
    if (!zm_is_real_locale(locale))
        return nullptr; // the static objects keep their error

    // Allocated before anything is loaded, so lack of memory here leaves the categories untouched.
    // On success the buffer passes to the caller; later failures free it through fail.
    char *result = zm_new<char>(ZM_SETLOCALE_RESULT_SIZE);
    if (!result) {
        zm_set_error(locale, ZM_ENOMEM);
        return nullptr;
    }
    // An error of 0 means that the failed step may have set its own number: that one is kept, and
    // ZM_ESETLOCALE fills in when there is none.
    const auto fail = [&](int32_t error) -> char * {
        zm_free(result);
        if (error || *_zm_ext_errno(locale) == 0)
            zm_set_error(locale, error ? error : ZM_ESETLOCALE);
        return nullptr;
    };
    if (category < ZM_LC_ALL || category > ZM_LC_MESSAGES)
        return fail(ZM_ERANGE);
    if (names) {
        if (std::strlen(names) > MAX_NAMES_LENGTH)
            return fail(ZM_ERANGE);
        char copy[MAX_NAMES_LENGTH + 1];
        std::strcpy(copy, names);
        // With ZM_LC_ALL the loop starts at LC_CTYPE, which the set-up of the other categories
        // needs.
        const int first = category == ZM_LC_ALL ? ZM_LC_CTYPE : category;
        const int last = category == ZM_LC_ALL ? ZM_LC_MESSAGES : category;
        for (int each = first; each <= last; each++) {
            char name[ZM_LOCALE_NAME_SIZE];
            if (zm_load_category_by_spec(locale, each, copy, directory, name) != 0)
                return fail(0);
            // Recorded after the load, so a category that failed to load does not take the new
            // name.
            zm_store_name(locale->locale_names[each], name);
        }
        // Without memory for the fast tables the object would not be what the flags say.
        if (zm_derive_locale(locale) != 0)
            return fail(0);
        zm_widen_category_names(locale);
    }
    zm_compose_locale_string(locale, category, result);
    return result;
}

extern "C" char *ZM_API zm_setlocale_4(zm_locale *locale, int category, const char *names)
{
    return zm_setlocale_dir(locale, category, names, nullptr);
}

extern "C" int ZM_API zm_createlocale2_4(zm_locale **result, const char *directory)
{
    if (!result || zm_create_null_locale_4(result) != 0)
        return -1;
    zm_locale *locale = *result;
    zm_stream stream = nullptr;
    if (directory) {
        zm_text<ZM_MAX_DEFAULT_PATH_LENGTH> path;
        // The two parts are joined as they stand, so directory has to end in its own separator. If
        // this open fails the data-file search follows, unlike in open_locale_file.
        path.add(directory).add(ZM_DEFAULT_LOCALE_FILE);
        if (!path.overflowed())
            stream = _zm_ext_fopen(path.c_str(), "r");
    }
    if (!stream)
        stream = zm_open_data_file(nullptr, ZM_DEFAULT_LOCALE_FILE, ZM_LOCALE_SUBDIRECTORY,
                                   ZM_LOCALE_VERSION);
    if (!stream) {
        // The caller still gets a pointer after this failure, to a static object in place of the
        // destroyed one.
        zm_destroy_locale(locale);
        *result = &zm_no_file_locale;
        return -1;
    }
    const int read = zm_read_lco(stream, locale);
    _zm_ext_fclose(stream);
    if (read != 0)
        return -1;
    for (const int category : ZM_CATEGORIES)
        zm_store_name(locale->locale_names[category], ZM_DEFAULT_LOCALE_FILE);
    zm_derive_locale(locale);
    zm_widen_category_names(locale);
    return 0;
}

extern "C" int ZM_API zm_createlocale_4(zm_locale **result)
{
    return zm_createlocale2_4(result, nullptr);
}
