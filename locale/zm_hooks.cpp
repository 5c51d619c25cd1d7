// The hook table and the dispatchers that go through it.
#include "locale/zm_hooks.h"

static zm_hook_function hook_table[ZM_HOOK_COUNT];

template <typename Function> static Function hook(int slot, Function standard)
{
    return hook_table[slot] ? reinterpret_cast<Function>(hook_table[slot]) : standard;
}

int ZM_API zm_setextfunc(void *error_object, int slot, zm_hook_function function)
{
    if (slot < 0 || slot >= ZM_HOOK_COUNT)
        return zm_fail(error_object, ZM_ERANGE);
    hook_table[slot] = function;
    return 0;
}

const char *ZM_API _zm_ext_getenv(const char *name)
{
    return hook(ZM_HOOK_GETENV, zm_ext_getenv)(name);
}

int32_t *ZM_API _zm_ext_errno(void *object)
{
    return hook(ZM_HOOK_ERRNO, zm_ext_errno)(object);
}

int ZM_API _zm_ext_fclose(zm_stream stream)
{
    return hook(ZM_HOOK_FCLOSE, zm_ext_fclose)(stream);
}

int ZM_API _zm_ext_feof(zm_stream stream)
{
    return hook(ZM_HOOK_FEOF, zm_ext_feof)(stream);
}

int ZM_API _zm_ext_ferror(zm_stream stream)
{
    return hook(ZM_HOOK_FERROR, zm_ext_ferror)(stream);
}

int ZM_API _zm_ext_fgetc(zm_stream stream)
{
    return hook(ZM_HOOK_FGETC, zm_ext_fgetc)(stream);
}

char *ZM_API _zm_ext_fgets(char *buffer, int size, zm_stream stream)
{
    return hook(ZM_HOOK_FGETS, zm_ext_fgets)(buffer, size, stream);
}

zm_stream ZM_API _zm_ext_fopen(const char *path, const char *mode)
{
    return hook(ZM_HOOK_FOPEN, zm_ext_fopen)(path, mode);
}

void ZM_API _zm_ext_free(void *block)
{
    hook(ZM_HOOK_FREE, zm_ext_free)(block);
}

int ZM_API _zm_ext_fseek(zm_stream stream, long offset, int origin)
{
    return hook(ZM_HOOK_FSEEK, zm_ext_fseek)(stream, offset, origin);
}

long ZM_API _zm_ext_ftell(zm_stream stream)
{
    return hook(ZM_HOOK_FTELL, zm_ext_ftell)(stream);
}

size_t ZM_API _zm_ext_fwrite(const void *buffer, size_t size, size_t count, zm_stream stream)
{
    return hook(ZM_HOOK_FWRITE, zm_ext_fwrite)(buffer, size, count, stream);
}

int ZM_API _zm_ext_getc(zm_stream stream)
{
    return hook(ZM_HOOK_GETC, zm_ext_getc)(stream);
}

void *ZM_API _zm_ext_malloc(size_t size)
{
    return hook(ZM_HOOK_MALLOC, zm_ext_malloc)(size);
}

int ZM_API _zm_ext_ungetc(int character, zm_stream stream)
{
    return hook(ZM_HOOK_UNGETC, zm_ext_ungetc)(character, stream);
}

int ZM_API _zm_ext_putenv(char *assignment)
{
    return hook(ZM_HOOK_PUTENV, zm_ext_putenv)(assignment);
}

int ZM_API _zm_ext_currdate(zm_date_record *today)
{
    return hook(ZM_HOOK_CURRDATE, zm_ext_currdate)(today);
}

int ZM_API _zm_ext_currtime(zm_time_record *now)
{
    return hook(ZM_HOOK_CURRTIME, zm_ext_currtime)(now);
}

void zm_set_error(void *error_object, int32_t error)
{
    if (error_object)
        *_zm_ext_errno(error_object) = error;
}

const char *zm_getenv_set(const char *name)
{
    const char *value = _zm_ext_getenv(name);
    return value && *value ? value : nullptr;
}
