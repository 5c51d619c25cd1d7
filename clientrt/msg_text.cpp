// Message texts, and the texts that stand in for them when they cannot be had.
#include "clientrt/messages.h"

#include "clientrt/arena.h"
#include "clientrt/client_locale.h"
#include "clientrt/error_codes.h"
#include "clientrt/thread_state.h"
#include "common/format_check.h"
#include "oslib/tls_block.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

constexpr int32_t FIRST_FETCH_SIZE = 512;
constexpr int32_t FALLBACK_FORMAT_SIZE = 2048;

// Without a locale no catalogue can be read, so these failures carry their own texts.
constexpr struct {
    int32_t code;
    const char *text;
} locale_failures[] = {
    {ERR_LOCALE_LOAD, "Unable to load locale categories."},
    {ERR_LOCALE_NO_MEMORY, "Memory allocation failed during locale processing."},
    {ERR_LOCALE_CONVERSION_FILE, "Error opening required code-set conversion object file."},
    {ERR_LOCALE_CREATE, "An error occurred during locale structure creation."},
    {ERR_LOCALE_ENVIRONMENT, "An error occurred during environment variable processing."},
    {ERR_LOCALE_ARGUMENT, "Internal error.  Illegal argument for locale initialization."},
    {ERR_LOCALE_CODE_SETS_DIFFER, "Code sets of the locale categories are not the same."},
    {ERR_DATE_FORMAT, "Date conversion format must contain a month, day, and year component."},
};

const char *catalogue_name(int32_t number)
{
    const char *name;
    msg_file_for_number(number, &name);
    return name;
}

int32_t msg_file_open(lib_thread_state &state, const char *name, const char *locale)
{
    if (state.catalogue_name && std::strcmp(state.catalogue_name, name) == 0)
        return 0;
    state.catalogue_name = nullptr;
    const char *path = msg_file_path(name, locale);
    const int32_t result = path ? pmq_open(state.catalogue, path) : ERR_MSG_NO_PATH;
    if (result == 0)
        state.catalogue_name = name;
    return result;
}

int32_t read_from_catalogue(int32_t number, char *buffer, int32_t size, int32_t *length,
                            const char *locale)
{
    lib_thread_state *state = tstate_get();
    if (!state)
        return ERR_NO_MEMORY;
    if (const int32_t error = msg_file_open(*state, catalogue_name(number), locale))
        return error;
    int32_t unwanted;
    return pmq_read(state->catalogue, number, buffer, size, length ? *length : unwanted);
}

// Formats message `number`, or else `built_in`, with one argument that suits the conversion
// `letters`.
template <typename Argument>
void format_fallback(char *buffer, int32_t size, int32_t number, const char *built_in,
                     const char *letters, Argument argument)
{
    char text[FALLBACK_FORMAT_SIZE];
    const char *format = msg_lookup(number, text, sizeof text, nullptr) == 0 ? text : built_in;
    if (format_takes_one(format, letters))
        std::snprintf(buffer, size, format, argument);
    else
        std::snprintf(buffer, size, "%s", format);
}

bool grow_fetch_buffer(lib_thread_state &state, int32_t size)
{
    void *larger = std::realloc(state.fetch_buffer, size);
    if (!larger)
        return false;
    state.fetch_buffer = static_cast<char *>(larger);
    state.fetch_size = size;
    return true;
}

const char *copy_to_message_arena(lib_thread_state &state, const char *text, size_t length)
{
    if (!state.message_arena)
        state.message_arena = arena_create();
    arena *const previous = std::exchange(tls_block.current_arena, state.message_arena);
    auto *copy = static_cast<char *>(arena_alloc(length + 1));
    tls_block.current_arena = previous;
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

const char *msg_text_fetch(int32_t number, const char *locale)
{
    lib_thread_state *state = tstate_get();
    if (!state)
        return nullptr;

    int32_t length = FIRST_FETCH_SIZE - 1;
    int32_t result;
    do {
        if (length >= state->fetch_size && !grow_fetch_buffer(*state, length + 1))
            return nullptr;
        result = msg_read_text(number, state->fetch_buffer, state->fetch_size, &length, locale);
    } while (result == ERR_MSG_TRUNCATED);
    if (result != 0)
        return nullptr;
    return copy_to_message_arena(*state, state->fetch_buffer, std::max(length - 1, 0));
}

} // namespace

int32_t msg_read_text(int32_t number, char *buffer, int32_t size, int32_t *length,
                      const char *locale)
{
    size = std::max(size, 0);
    if (const int32_t error = locale_env_ensure_init()) {
        for (const auto &failure : locale_failures)
            if (failure.code == error)
                std::snprintf(buffer, size, "%s", failure.text);
        return error;
    }

    const int32_t result = read_from_catalogue(number, buffer, size, length, locale);
    if (result == 0 || result == ERR_MSG_TRUNCATED)
        return result;
    if (number == MSG_CANNOT_OPEN_TEXT || number == MSG_UNKNOWN_NUMBER_TEXT)
        return -1;
    if (result == ERR_MSG_CANNOT_OPEN)
        format_fallback(buffer, size, MSG_CANNOT_OPEN_TEXT, "Cannot open file '%s'\n", "s",
                        catalogue_name(number));
    else
        format_fallback(buffer, size, MSG_UNKNOWN_NUMBER_TEXT,
                        "Unknown error message number '%d'\n", "diouxX", number);
    return result;
}

int32_t msg_lookup(int32_t number, char *buffer, int32_t size, int32_t *length)
{
    return msg_read_text(number, buffer, size, length, nullptr);
}

const char *msg_text_current(int32_t number)
{
    return msg_text_fetch(number, nullptr);
}

const char *msg_text_locale(int32_t number, const char *locale)
{
    return msg_text_fetch(number, locale);
}

const char *msg_get_text(int32_t number)
{
    const int saved_errno = errno;
    const char *text = msg_text_current(number);
    if (!text)
        text = msg_text_locale(number, "en_US.8859-1");
    if (!text) {
        std::snprintf(tls_block.msg_not_found, sizeof tls_block.msg_not_found,
                      "Message %d not found.\n", number);
        text = tls_block.msg_not_found;
    }
    errno = saved_errno;
    return text;
}

const char *msg_text_buf(int32_t number)
{
    lib_thread_state *state = tstate_get();
    if (!state)
        return nullptr;
    if (number != state->last_number || number == 0) {
        state->message_buffer[0] = '\0'; // some failures would leave the previous number's text
        msg_lookup(number, state->message_buffer, MSG_BUFFER_SIZE, nullptr);
        state->last_number = number;
    }
    return state->message_buffer;
}
