// The one place where the library calls fopen.
#include "locale/zm_crt_file.h"

#include "locale/zm_text.h"

std::FILE *zm_crt_fopen(const char *path, const char *mode)
{
#ifdef _WIN32
    return std::fopen(path, mode);
#else
    zm_text<ZM_MAX_PATH_LENGTH> native;
    native.add_mapped(path, [](char c) { return c == '\\' ? '/' : c; });
    return native.overflowed() ? nullptr : std::fopen(native.c_str(), mode);
#endif
}
