// The client runtime's services as the locale library's hooks: its settings, the process's memory
// and streams, and a current date that follows DBTODAY.
#include "clientrt/client_locale.h"

#include "clientrt/datetime.h"
#include "clientrt/environment.h"
#include "locale/zm_crt_file.h"
#include "locale/zm_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{

constexpr size_t PUTENV_NAME_MAX = 79;

FILE *file(zm_stream stream)
{
    return static_cast<FILE *>(stream);
}

int32_t *ZM_API error_word(void *object)
{
    return static_cast<int32_t *>(object);
}

const char *ZM_API get_setting(const char *name)
{
    return env_get(name);
}

void *ZM_API allocate(size_t size)
{
    return std::malloc(size);
}

void ZM_API release(void *block)
{
    std::free(block);
}

// The library's paths have backslashes on every platform.
zm_stream ZM_API open_file(const char *path, const char *mode)
{
    return zm_crt_fopen(path, mode);
}

int ZM_API close_file(zm_stream stream)
{
    return std::fclose(file(stream));
}

int ZM_API read_char(zm_stream stream)
{
    return std::fgetc(file(stream));
}

int ZM_API get_char(zm_stream stream)
{
    return getc(file(stream));
}

int ZM_API unread_char(int character, zm_stream stream)
{
    return std::ungetc(character, file(stream));
}

char *ZM_API read_line(char *buffer, int size, zm_stream stream)
{
    return std::fgets(buffer, size, file(stream));
}

size_t ZM_API write_file(const void *buffer, size_t size, size_t count, zm_stream stream)
{
    return std::fwrite(buffer, size, count, file(stream));
}

int ZM_API at_end(zm_stream stream)
{
    return std::feof(file(stream));
}

int ZM_API has_error(zm_stream stream)
{
    return std::ferror(file(stream));
}

int ZM_API seek(zm_stream stream, long offset, int origin)
{
    return std::fseek(file(stream), offset, origin);
}

long ZM_API tell(zm_stream stream)
{
    return std::ftell(file(stream));
}

int ZM_API current_time(zm_time_record *now)
{
    const std::time_t clock = std::time(nullptr);
    std::tm local;
#ifdef _WIN32
    const std::tm *converted = std::localtime(&clock); // the C runtime's buffer is per thread
    if (!converted)
        return -1;
    local = *converted;
#else
    if (!localtime_r(&clock, &local))
        return -1;
#endif
    *now = {0,           local.tm_sec,  local.tm_min,   local.tm_hour,  local.tm_mday, local.tm_mon,
            local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst, {0, 0}};
    return 0;
}

// The base-100 digit of a DECIMAL at a power of 100.
int digit_at(const dec_value &value, int power)
{
    const int index = value.exponent - 1 - power;
    return index >= 0 && index < value.count ? value.digits[index] : 0;
}

int ZM_API current_date(zm_date_record *today)
{
    dt_value now; // YEAR TO FRACTION(5): the year's hundreds at 100^6, the day at 100^3
    if (dt_current(&now) != 0)
        return -1;
    today->month = static_cast<int16_t>(digit_at(now.value, 4));
    today->day = static_cast<int16_t>(digit_at(now.value, 3));
    today->year = static_cast<int16_t>(digit_at(now.value, 6) * 100 + digit_at(now.value, 5));
    return 0;
}

int ZM_API put_setting(char *assignment)
{
    const char *equals = assignment ? std::strchr(assignment, '=') : nullptr;
    const size_t length = equals ? static_cast<size_t>(equals - assignment) : 0;
    if (!equals || length > PUTENV_NAME_MAX)
        return -1;
    char name[PUTENV_NAME_MAX + 1];
    std::memcpy(name, assignment, length);
    name[length] = '\0';
    return env_put(name, equals + 1) == 0 ? 0 : -1;
}

template <typename Function> zm_hook_function hook(Function function)
{
    return reinterpret_cast<zm_hook_function>(function);
}

} // namespace

int32_t locale_register_callbacks(int)
{
    // The library's own order of installation.
    const struct {
        int slot;
        zm_hook_function function;
    } hooks[] = {
        {ZM_HOOK_ERRNO, hook(error_word)},    {ZM_HOOK_GETENV, hook(get_setting)},
        {ZM_HOOK_MALLOC, hook(allocate)},     {ZM_HOOK_FREE, hook(release)},
        {ZM_HOOK_FOPEN, hook(open_file)},     {ZM_HOOK_FCLOSE, hook(close_file)},
        {ZM_HOOK_FGETC, hook(read_char)},     {ZM_HOOK_GETC, hook(get_char)},
        {ZM_HOOK_UNGETC, hook(unread_char)},  {ZM_HOOK_FGETS, hook(read_line)},
        {ZM_HOOK_FWRITE, hook(write_file)},   {ZM_HOOK_FEOF, hook(at_end)},
        {ZM_HOOK_FERROR, hook(has_error)},    {ZM_HOOK_CURRTIME, hook(current_time)},
        {ZM_HOOK_CURRDATE, hook(current_date)}, {ZM_HOOK_PUTENV, hook(put_setting)},
        {ZM_HOOK_FSEEK, hook(seek)},          {ZM_HOOK_FTELL, hook(tell)},
    };
    int32_t error = 0;
    for (const auto &[slot, function] : hooks)
        if (zm_setextfunc(&error, slot, function) == -1)
            return -1;
    return 0;
}
