// Texts that cross to and from the installer engine.
#pragma once

#include <algorithm>
#include <cstring>

inline const char *or_empty(const char *text)
{
    return text ? text : "";
}

inline bool same_text(const char *a, const char *b)
{
    return std::strcmp(or_empty(a), or_empty(b)) == 0;
}

// Copies as much as fits with a terminator and returns that length. The two may overlap.
inline int copy_text(char *buffer, int size, const char *text)
{
    if (!buffer || size <= 0)
        return 0;
    const size_t length = std::min<size_t>(std::strlen(or_empty(text)), size - 1);
    std::memmove(buffer, or_empty(text), length);
    buffer[length] = '\0';
    return length;
}

template <size_t Size> void copy_text(char (&field)[Size], const char *text)
{
    copy_text(field, Size, text);
}
