// The client locale set-up: once per process, on the first use of the locale by any thread.
//
// The thread that runs the set-up is its owner: its own look-ups during the set-up (through
// env_get and the message catalogue) are told the locale is ready, so they do not recurse, while
// every other thread waits on the lock and gets the set-up's result. What the set-up finds is
// published only when it has succeeded; a failure leaves nothing behind, and the next call retries.
#include "clientrt/client_locale.h"

#include "clientrt/environment.h"
#include "clientrt/error_codes.h"
#include "clientrt/thread_state.h"
#include "locale/locale.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{

constexpr const char *CATEGORY_NAMES[ZM_CATEGORY_COUNT] = {
    "ZM_CTYPE", "ZM_COLLATE", "ZM_NUMERIC", "ZM_MONETARY", "ZM_TIME", "ZM_MESSAGES"};
enum : int { CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES };

// The variables that set each slot but ZM_MESSAGES, which copies ZM_CTYPE's.
constexpr struct {
    const char *variable;
    int slot;
} LC_VARIABLES[] = {
    {"LC_COLLATE", COLLATE}, {"LC_CTYPE", CTYPE},   {"LC_NUMERIC", NUMERIC},
    {"LC_MONETARY", MONETARY}, {"LC_TIME", TIME},
};

constexpr char DEFAULT_LOCALE[] = "en_US.819";
constexpr char DEFAULT_CLIENT_LOCALE[] = "en_US.8859-1";
constexpr int NAME_MAX_LENGTH = LOCALE_NAME_SIZE - 1;
constexpr size_t LOAD_TEXT_SIZE = 512; // six entries of an operating-system name each

std::mutex setup_lock;
std::atomic<bool> set_up;
std::atomic<std::thread::id> owner;
std::atomic<unsigned> finished_setups;
int32_t last_result;
locale_setup_state state{LOCALE_SETUP_CLIENT, 0, nullptr, nullptr, nullptr, {}, {}, 0, 0};

int32_t fail(int32_t code)
{
    tstate_set_status(code);
    return -1;
}

void copy_name(char (&slot)[LOCALE_NAME_SIZE], const char *name)
{
    std::snprintf(slot, sizeof slot, "%.*s", NAME_MAX_LENGTH, name ? name : "");
}

// The category's name in a per-category specifier ("%s = %36s"); empty when it has none.
void category_name(const char *spec, int category, char (&name)[LOCALE_NAME_SIZE])
{
    name[0] = '\0';
    const char *at = std::strstr(spec, CATEGORY_NAMES[category]);
    if (!at)
        return;
    at += std::strlen(CATEGORY_NAMES[category]);
    at += std::strspn(at, " \t\n");
    if (*at++ != '=')
        return;
    at += std::strspn(at, " \t\n");
    const size_t length = std::min<size_t>(std::strcspn(at, " \t\n"), NAME_MAX_LENGTH);
    std::memcpy(name, at, length);
    name[length] = '\0';
}

// A name's locale file name in a normal pass, else its operating-system form.
bool load_name(const char *name, bool fallback, char *output, size_t size)
{
    char file_name[ZM_SPEC_LIST_SIZE];
    int32_t error = 0;
    if (!fallback && zm_lc_spec2lc_fname(&error, name, file_name, nullptr, nullptr) == 0) {
        std::snprintf(output, size, "%s", file_name);
        return true;
    }
    std::snprintf(output, size, "os/%s", name);
    return false;
}

// The text that zm_setlocale_4 loads; `fallback` becomes true when a name takes its
// operating-system form.
void build_load_text(const char *spec, bool &fallback, int16_t flags[6], char (&text)[LOAD_TEXT_SIZE])
{
    int32_t error = 0;
    char file_name[ZM_SPEC_LIST_SIZE];
    if (!fallback && zm_lc_spec2lc_fname(&error, spec, file_name, nullptr, nullptr) == 0) {
        std::snprintf(text, sizeof text, "%s", file_name);
        std::fill_n(flags, ZM_CATEGORY_COUNT, int16_t{1});
        return;
    }
    if (!std::strstr(spec, "ZM_CTYPE")) {
        std::snprintf(text, sizeof text, "os/%s", spec);
        std::fill_n(flags, ZM_CATEGORY_COUNT, int16_t{0});
        fallback = true;
        return;
    }
    const bool fallback_pass = fallback;
    size_t used = 0;
    for (int category = 0; category < ZM_CATEGORY_COUNT; category++) {
        char name[LOCALE_NAME_SIZE], piece[LOCALE_NAME_SIZE + sizeof "os/" + ZM_SPEC_LIST_SIZE];
        category_name(spec, category, name);
        flags[category] = load_name(name, fallback_pass, piece, sizeof piece);
        fallback |= !flags[category];
        const int written = std::snprintf(text + used, sizeof text - used, "%s = %s ; ",
                                          CATEGORY_NAMES[category], piece);
        used = std::min(used + static_cast<size_t>(std::max(written, 0)), sizeof text - 1);
    }
}

// The canonical form of a category's name: en_US.819 for EN_us.8859-1.
void canonical_name(char (&slot)[LOCALE_NAME_SIZE])
{
    char file_name[ZM_SPEC_LIST_SIZE], language_territory[6], codeset[6], modifier[5];
    char spec[ZM_SPEC_LIST_SIZE];
    int32_t error = 0;
    if (zm_lc_spec2lc_fname(&error, slot, file_name, nullptr, nullptr) != 0)
        return; // the slot already holds the name cut to 36 characters
    if (zm_lc_fname2lc_pieces(&error, file_name, language_territory, codeset, modifier) == 0 &&
        zm_lc_pieces2lc_spec(&error, language_territory, codeset, modifier, spec) == 0) {
        copy_name(slot, spec);
        return;
    }
    const char *slash = std::strchr(file_name, '/');
    copy_name(slot, slash ? slash + 1 : file_name);
}

void release(zm_locale *&locale, zm_cv *&to_database, zm_cv *&to_client)
{
    if (locale)
        zm_lc_unload(locale);
    for (zm_cv **cv : {&to_database, &to_client})
        if (*cv)
            zm_cv_unload(*cv);
    locale = nullptr;
    to_database = to_client = nullptr;
}

int32_t load_converter(zm_cv **result, const char *target, const char *source)
{
    *result = nullptr;
    if (zm_cv_load(result, target, source, nullptr, nullptr) != -1)
        return 0;
    const int32_t error = *result ? (*result)->error : ZM_ENOMEM;
    zm_cv_unload(*result);
    *result = nullptr;
    return fail(error == ZM_ENOMEM ? ERR_LOCALE_NO_MEMORY : ERR_LOCALE_CONVERSION_FILE);
}

// The client set-up into `found`, which holds the created objects also on failure.
int32_t client_setup(locale_setup_state &found)
{
    int32_t ignored = 0;
    zm_cache_registry(&ignored, nullptr);
    found.dbnls = env_dbnls();
    const bool native_language = found.dbnls == 1 || found.dbnls == 2;

    const char *client = env_get("CLIENT_LOCALE");
    if (client) {
        if (locale_create(&found.database_locale, client, found.found_as_file) != 0)
            return -1;
        for (auto &slot : found.names)
            copy_name(slot, client);
    } else if (native_language) {
        for (const auto &[variable, slot] : LC_VARIABLES)
            copy_name(found.names[slot], env_get(variable));
        copy_name(found.names[MESSAGES], found.names[CTYPE]);
        if (found.names[CTYPE][0] == '0')
            return fail(ERR_LOCALE_CTYPE_ZERO);
        char spec[ZM_CATEGORY_COUNT * (sizeof "ZM_MONETARY = " + LOCALE_NAME_SIZE + 3)];
        size_t used = 0;
        for (int category = 0; category < ZM_CATEGORY_COUNT; category++)
            used += static_cast<size_t>(std::snprintf(spec + used, sizeof spec - used, "%s = %s ; ",
                                                      CATEGORY_NAMES[category],
                                                      found.names[category]));
        if (locale_create(&found.database_locale, spec, found.found_as_file) != 0)
            return -1;
    } else {
        if (locale_create(&found.database_locale, DEFAULT_LOCALE, found.found_as_file) != 0)
            return -1;
        for (auto &slot : found.names)
            copy_name(slot, DEFAULT_LOCALE);
        if (const int32_t code = env_put("CLIENT_LOCALE", DEFAULT_CLIENT_LOCALE))
            return fail(code);
    }

    for (int category = 0; category < ZM_CATEGORY_COUNT; category++)
        if (found.found_as_file[category])
            canonical_name(found.names[category]);

    if (client && native_language)
        for (const auto &[variable, slot] : LC_VARIABLES)
            if (const int32_t code = env_put(variable, found.names[slot]))
                return fail(code);

    const char *database = env_get("DB_LOCALE");
    if (!database) {
        database = found.names[CTYPE];
        if (client && found.dbnls == 0)
            if (const int32_t code = env_put("DB_LOCALE", database))
                return fail(code);
    }
    char database_name[LOCALE_NAME_SIZE];
    copy_name(database_name, database);

    const uint16_t database_set = zm_lc_spec2cs_num(found.database_locale, database_name, nullptr);
    const uint16_t client_set = zm_lc_spec2cs_num(found.database_locale, found.names[CTYPE], nullptr);
    if (database_set != ZM_NO_CODESET && client_set != ZM_NO_CODESET && database_set != client_set) {
        if (load_converter(&found.to_database, database_name, found.names[CTYPE]) != 0 ||
            load_converter(&found.to_client, found.names[CTYPE], database_name) != 0)
            return -1;
    }
    found.database_locale->error = 0;

    if (const int32_t code = dbdate_check())
        return fail(code);
    env_get("ZMT8BITFSYS"); // read as the set-up always has; it changes nothing
    return 0;
}

int32_t mapped_status(int32_t status)
{
    switch (status) {
    case 0: // a failure that stored no error: still no client locale
    case ZM_EOPEN:
    case ZM_ERANGE:
    case ZM_EBADFILE:
    case ZM_ETOODEEP:
        return ERR_LOCALE_LOAD;
    case ZM_ENOMEM:
    case ENV_NO_MEMORY:
        return ERR_LOCALE_NO_MEMORY;
    case ZM_ECODESETS:
    case ZM_EOTHERSET:
        return ERR_LOCALE_CODE_SETS_DIFFER;
    case -1:
    case -3:
    case -4:
    case -5:
    case -6:
    case -7:
    case -8:
        return ERR_LOCALE_ENVIRONMENT;
    default:
        return status;
    }
}

// Runs under the lock.
int32_t run_setup(int mode)
{
    if (locale_register_callbacks(mode) != 0)
        return -1;
    if (state.done & mode)
        return 0;
    owner = std::this_thread::get_id();
    state.runs++;
    int32_t result = 0;
    if (mode != LOCALE_SETUP_CLIENT) {
        result = ERR_LOCALE_ARGUMENT;
        tstate_set_status(result);
    } else {
        locale_setup_state found{};
        tstate_set_status(0);
        if (client_setup(found) != 0) {
            release(found.database_locale, found.to_database, found.to_client);
            result = mapped_status(tstate_get_status());
            tstate_set_status(result);
        } else {
            found.mode = static_cast<int16_t>(mode);
            found.done = static_cast<int16_t>(state.done | mode);
            found.runs = state.runs;
            state = found;
            client_locale() = found.database_locale;
            tstate_set_status(0); // a first pass that fell back left its error
            set_up = true;
        }
    }
    owner = std::thread::id();
    last_result = result;
    finished_setups++;
    return result;
}

} // namespace

int32_t locale_create(zm_locale **result, const char *spec, int16_t flags[6])
{
    if (!spec || std::strlen(spec) > LOCALE_SPEC_MAX) {
        tstate_set_status(ERR_LOCALE_LOAD);
        return ERR_LOCALE_LOAD;
    }
    bool fallback = false;
    for (;;) {
        zm_locale *locale = nullptr;
        if (zm_create_null_locale_4(&locale) != 0) {
            const int32_t error = locale ? locale->error : ZM_ENOMEM;
            tstate_set_status(error);
            return error;
        }
        char text[LOAD_TEXT_SIZE];
        build_load_text(spec, fallback, flags, text);
        locale->error = 0;
        char *loaded = zm_setlocale_4(locale, ZM_LC_ALL, text);
        if (loaded && locale->error != ZM_ECODESETS) {
            zm_destroystring(loaded);
            locale->error = 0;
            *result = locale;
            return 0;
        }
        const int32_t error = locale->error;
        tstate_set_status(error);
        zm_destroystring(loaded);
        zm_lc_unload(locale);
        if (fallback || (error != ZM_EOPEN && error != ZM_ERANGE && error != ZM_EBADFILE))
            return -1;
        fallback = true;
    }
}

int32_t locale_env_init(int mode)
{
    const std::lock_guard lock(setup_lock);
    return run_setup(mode);
}

int32_t locale_env_ensure_init()
{
    if (set_up || owner.load() == std::this_thread::get_id())
        return 0;
    const unsigned seen = finished_setups;
    const std::lock_guard lock(setup_lock);
    if (finished_setups != seen) { // another thread's set-up ended while this one waited
        tstate_set_status(last_result);
        return last_result;
    }
    return run_setup(state.mode);
}

const locale_setup_state &locale_setup()
{
    return state;
}
