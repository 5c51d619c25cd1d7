// The library's way to the outside world: 18 slots in which a host may install its own functions.
//
// Each slot has a dispatcher, _zm_ext_NAME, which the library calls, and a default, zm_ext_NAME,
// which wraps the standard function of that name. A replacement has the default's signature, ZM_API
// included. Install hooks before any object exists: memory goes back to whichever free hook is
// installed at the time.
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_time_records.h"

#include <cstddef>

enum : int {
    ZM_HOOK_GETENV,
    ZM_HOOK_ERRNO,
    ZM_HOOK_FCLOSE,
    ZM_HOOK_FEOF,
    ZM_HOOK_FERROR,
    ZM_HOOK_FGETC,
    ZM_HOOK_FGETS,
    ZM_HOOK_FOPEN,
    ZM_HOOK_FREE,
    ZM_HOOK_FSEEK,
    ZM_HOOK_FTELL,
    ZM_HOOK_FWRITE,
    ZM_HOOK_GETC,
    ZM_HOOK_MALLOC,
    ZM_HOOK_UNGETC,
    ZM_HOOK_PUTENV,
    ZM_HOOK_CURRDATE,
    ZM_HOOK_CURRTIME,
    ZM_HOOK_COUNT
};

// Whatever the fopen hook returned. Only the other stream hooks know what is behind it.
using zm_stream = void *;

// Any hook, cast to one type.
using zm_hook_function = void (*)();

extern "C" {

// A null function brings the default back. ZM_ERANGE for a slot that does not exist.
int ZM_API zm_setextfunc(void *error_object, int slot, zm_hook_function function);

const char *ZM_API zm_ext_getenv(const char *name);
int32_t *ZM_API zm_ext_errno(void *object); // where the object's error numbers go: its first word
int ZM_API zm_ext_fclose(zm_stream stream);
int ZM_API zm_ext_feof(zm_stream stream);
int ZM_API zm_ext_ferror(zm_stream stream);
int ZM_API zm_ext_fgetc(zm_stream stream);
char *ZM_API zm_ext_fgets(char *buffer, int size, zm_stream stream);
zm_stream ZM_API zm_ext_fopen(const char *path, const char *mode);
void ZM_API zm_ext_free(void *block);
int ZM_API zm_ext_fseek(zm_stream stream, long offset, int origin);
long ZM_API zm_ext_ftell(zm_stream stream);
size_t ZM_API zm_ext_fwrite(const void *buffer, size_t size, size_t count, zm_stream stream);
int ZM_API zm_ext_getc(zm_stream stream);
void *ZM_API zm_ext_malloc(size_t size);
int ZM_API zm_ext_ungetc(int character, zm_stream stream);
int ZM_API zm_ext_putenv(char *assignment);
int ZM_API zm_ext_currdate(zm_date_record *today); // local time
int ZM_API zm_ext_currtime(zm_time_record *now);   // local time

decltype(zm_ext_getenv) _zm_ext_getenv;
decltype(zm_ext_errno) _zm_ext_errno;
decltype(zm_ext_fclose) _zm_ext_fclose;
decltype(zm_ext_feof) _zm_ext_feof;
decltype(zm_ext_ferror) _zm_ext_ferror;
decltype(zm_ext_fgetc) _zm_ext_fgetc;
decltype(zm_ext_fgets) _zm_ext_fgets;
decltype(zm_ext_fopen) _zm_ext_fopen;
decltype(zm_ext_free) _zm_ext_free;
decltype(zm_ext_fseek) _zm_ext_fseek;
decltype(zm_ext_ftell) _zm_ext_ftell;
decltype(zm_ext_fwrite) _zm_ext_fwrite;
decltype(zm_ext_getc) _zm_ext_getc;
decltype(zm_ext_malloc) _zm_ext_malloc;
decltype(zm_ext_ungetc) _zm_ext_ungetc;
decltype(zm_ext_putenv) _zm_ext_putenv;
decltype(zm_ext_currdate) _zm_ext_currdate;
decltype(zm_ext_currtime) _zm_ext_currtime;
}

// Stores an error number through the errno hook; nothing for a null object.
void zm_set_error(void *error_object, int32_t error);

// The same, for the many functions whose failure result is -1.
inline int zm_fail(void *error_object, int32_t error)
{
    zm_set_error(error_object, error);
    return -1;
}

// The getenv hook's value; null when the variable is unset or empty.
const char *zm_getenv_set(const char *name);
