// Allocation through the hooks.
#include "locale/zm_memory.h"

#include "locale/zm_hooks.h"

#include <cstring>

// Wraps the allocation hooks so that zero-byte requests and null blocks never reach them; strings
// copied here are released through zm_free or zm_destroystring.
void *zm_malloc(size_t size)
{
    return size == 0 ? nullptr : _zm_ext_malloc(size);
}

void zm_free(void *block)
{
    if (block)
        _zm_ext_free(block);
}

char *zm_strdup(const char *text)
{
    char *copy = zm_new<char>(std::strlen(text) + 1);
    return copy ? std::strcpy(copy, text) : nullptr;
}

int ZM_API zm_destroystring(char *text)
{
    zm_free(text);
    return 0;
}
