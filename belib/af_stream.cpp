// af streams over the descriptor layer. The binary bit of a mode means nothing there.
#include "belib/af_stream.h"

#include "oslib/oslib.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

namespace
{

// Turns fopen-style modes into descriptor flags and handles, and formats text onto a handle or a
// FILE. A handle is the descriptor with AF_HANDLE_BIT set; writing and closing take the bit off
// again, and the descriptor calls go through nt_retry.
struct mode_entry {
    std::string_view mode;
    int flags;
};
constexpr mode_entry modes[] = {
    {"r", 0},       {"w", 0x301},    {"a", 0x109},    {"r+", 0x102},
    {"w+", 0x302},  {"a+", 0x10A},   {"rb", 0x8000},  {"wb", 0x8301},
    {"ab", 0x8109}, {"rb+", 0x8102}, {"wb+", 0x8302}, {"ab+", 0x810A},
};
constexpr int binary_bit = 0x8000;

int write_handle(int handle, const char *text, int length)
{
    const int descriptor = handle & ~AF_HANDLE_BIT;
    return nt_retry([&] { return nt_write(descriptor, text, length); });
}

} // namespace

// Null matches no entry. An unknown mode gives 0, the same flags as "r".
int af_mode_flags(const char *mode)
{
    for (const mode_entry &entry : modes)
        if (mode && entry.mode == mode)
            return entry.flags;
    return 0;
}

int af_stream_open(const char *path, const char *mode)
{
    // "ab" gives 0x8109 and so opens with 0x109, just as "a" does.
    const int flags = af_mode_flags(mode) & ~binary_bit;
    const int descriptor = nt_retry([&] { return nt_open(path, flags); });
    // The added bit makes even descriptor 0 a nonzero handle, which leaves 0 free to mean failure.
    return descriptor == -1 ? 0 : descriptor | AF_HANDLE_BIT;
}

int af_stream_printf(FILE *stream, const char *format, ...)
{
    char text[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    const int written = std::fputs(text, stream);
    return written < 0 ? -1 : static_cast<int>(std::strlen(text));
}

int af_stream_printf(int handle, const char *format, ...)
{
    char text[512];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    // The length is taken from the buffer, because vsnprintf returns the uncut length.
    return write_handle(handle, text, std::strlen(text));
}

int af_stream_close(int handle)
{
    const int descriptor = handle & ~AF_HANDLE_BIT;
    return nt_retry([&] { return nt_close(descriptor); }) == -1 ? -1 : 0;
}
