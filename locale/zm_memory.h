// All of the library's memory comes from the malloc hook and goes back to the free hook.
#pragma once

#include "locale/zm_base.h"

#include <cstddef>
#include <memory>
#include <type_traits>

void *zm_malloc(size_t size); // null for 0 bytes
void zm_free(void *block);    // null is ignored
char *zm_strdup(const char *text);

// An array of objects in their initial state, to be released with zm_free; null without memory.
template <typename T> T *zm_new(size_t count = 1)
{
    static_assert(std::is_trivially_destructible_v<T>);
    if (count > PTRDIFF_MAX / sizeof(T))
        return nullptr;
    T *objects = static_cast<T *>(zm_malloc(count * sizeof(T)));
    if (objects)
        std::uninitialized_value_construct_n(objects, count);
    return objects;
}

// Frees a string that the library returned to its caller.
extern "C" int ZM_API zm_destroystring(char *text);
