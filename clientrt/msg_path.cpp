// Finds the catalogue file of a message number under the product directory.
#include "clientrt/messages.h"

#include "clientrt/environment.h"
#include "clientrt/msg_ranges.h"
#include "clientrt/thread_state.h"
#include "locale/locale.h"
#include "oslib/tls_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

constexpr size_t MAX_DIR_AND_FILE = 101; // leaves room for a locale's directory between them

enum class setting { none, language, locale };

// The directory between the product directory and the file: `prefix`, then a setting's value.
struct candidate {
    const char *prefix;
    setting source = setting::none;
    bool as_message_dir = false; // the value names a locale, and stands for that locale's directory
};

constexpr candidate candidates[] = {
    {"msg/", setting::language},
    {"", setting::language},
    {"msg/", setting::language, true},
    {"msg/", setting::locale, true},
    {"msg/", setting::locale},
    {"msg/", setting::language},
    {"", setting::language},
    {"msg/en_us/0333/"},
    {"msg/en_US.8859-1/"},
    {"msg/"},
    {"msg/english/"},
};

const char *unless_too_long(const char *value)
{
    return value && std::strlen(value) < MSG_PATH_SIZE ? value : nullptr;
}

// Keeps a copy, because a value in the process environment goes away when it is replaced.
const char *remember(char *&cache, const char *value)
{
    return cache = value ? strdup(value) : nullptr;
}

const char *catalogue_language()
{
    if (tls_block.msg_language)
        return tls_block.msg_language;
    const char *language = env_get("DBLANG");
    if (!language && env_dbnls() != 0)
        language = env_get("LANG");
    return remember(tls_block.msg_language, language);
}

void forget_catalogue_language()
{
    std::free(tls_block.msg_language);
    tls_block.msg_language = nullptr;
}

// False when the candidate is to be skipped.
bool build_path(lib_thread_state &state, const candidate &place, const char *value,
                const char *file)
{
    const char *prefix = place.prefix;
    char message_dir[ZM_MESSAGE_DIRECTORY_SIZE];
    if (place.source != setting::none && !value) {
        prefix = "";
    } else if (place.as_message_dir) {
        if (zm_lc_spec2msg_dname(nullptr, value, message_dir, nullptr, nullptr) != 0)
            return false;
        value = message_dir;
    }

    const std::string_view dir = state.product_dir;
    const char *separator = dir.empty() || dir.ends_with('/') ? "" : "/";
    return std::snprintf(state.path, MSG_PATH_SIZE, "%s%s%s%s%s%s", state.product_dir, separator,
                         prefix, value ? value : "", value ? "/" : "", file) < MSG_PATH_SIZE;
}

} // namespace

int32_t msg_file_for_number(int32_t number, const char **name)
{
    const msg_file_range *range = msg_range_of(number);
    *name = range ? range->file : "os.pmq";
    return range ? 0 : MSG_NO_RANGE;
}

const char *msg_file_path(const char *file, const char *locale)
{
    lib_thread_state *state = tstate_get();
    if (!state || !file)
        return nullptr;
    if (!state->product_dir && !remember(state->product_dir, env_get("DUDODAZAVUD")))
        return nullptr;
    if (std::strlen(state->product_dir) + std::strlen(file) > MAX_DIR_AND_FILE)
        return nullptr;

    if (locale)
        forget_catalogue_language();
    const char *language = locale ? nullptr : unless_too_long(catalogue_language());
    locale = unless_too_long(locale ? locale : env_get("CLIENT_LOCALE"));

    for (const candidate &place : candidates) {
        const char *value = place.source == setting::language ? language
                            : place.source == setting::locale ? locale
                                                              : nullptr;
        if (build_path(*state, place, value, file) && file_readable(state->path))
            return state->path;
    }
    state->path[0] = '\0';
    return state->path;
}
