// What the hooks do until a host replaces them.
#include "locale/zm_crt_file.h"
#include "locale/zm_hooks.h"

#include <cstdlib>
#include <ctime>

static std::FILE *as_file(zm_stream stream)
{
    return static_cast<std::FILE *>(stream);
}

const char *ZM_API zm_ext_getenv(const char *name)
{
    return std::getenv(name);
}

int32_t *ZM_API zm_ext_errno(void *object)
{
    return static_cast<int32_t *>(object);
}

int ZM_API zm_ext_fclose(zm_stream stream)
{
    return std::fclose(as_file(stream));
}

int ZM_API zm_ext_feof(zm_stream stream)
{
    return std::feof(as_file(stream));
}

int ZM_API zm_ext_ferror(zm_stream stream)
{
    return std::ferror(as_file(stream));
}

int ZM_API zm_ext_fgetc(zm_stream stream)
{
    return std::fgetc(as_file(stream));
}

char *ZM_API zm_ext_fgets(char *buffer, int size, zm_stream stream)
{
    return std::fgets(buffer, size, as_file(stream));
}

zm_stream ZM_API zm_ext_fopen(const char *path, const char *mode)
{
    return zm_crt_fopen(path, mode);
}

void ZM_API zm_ext_free(void *block)
{
    std::free(block);
}

int ZM_API zm_ext_fseek(zm_stream stream, long offset, int origin)
{
    return std::fseek(as_file(stream), offset, origin);
}

long ZM_API zm_ext_ftell(zm_stream stream)
{
    return std::ftell(as_file(stream));
}

size_t ZM_API zm_ext_fwrite(const void *buffer, size_t size, size_t count, zm_stream stream)
{
    return std::fwrite(buffer, size, count, as_file(stream));
}

int ZM_API zm_ext_getc(zm_stream stream)
{
    return std::getc(as_file(stream));
}

void *ZM_API zm_ext_malloc(size_t size)
{
    return std::malloc(size);
}

int ZM_API zm_ext_ungetc(int character, zm_stream stream)
{
    return std::ungetc(character, as_file(stream));
}

int ZM_API zm_ext_putenv(char *assignment)
{
    return putenv(assignment);
}

int ZM_API zm_ext_currdate(zm_date_record *today)
{
    zm_time_record now;
    if (zm_ext_currtime(&now) != 0)
        return -1;
    *today = {.month = static_cast<int16_t>(now.month + 1),
              .day = static_cast<int16_t>(now.day),
              .year = static_cast<int16_t>(now.year + 1900)};
    return 0;
}

int ZM_API zm_ext_currtime(zm_time_record *now)
{
    const std::time_t clock = std::time(nullptr);
    const std::tm *local = std::localtime(&clock);
    if (!local)
        return -1;
    *now = {.microsecond = 0,
            .second = local->tm_sec,
            .minute = local->tm_min,
            .hour = local->tm_hour,
            .day = local->tm_mday,
            .month = local->tm_mon,
            .year = local->tm_year,
            .week_day = local->tm_wday,
            .year_day = local->tm_yday,
            .daylight = local->tm_isdst,
            .reserved = {}};
    return 0;
}
