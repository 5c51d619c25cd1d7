// Each block is a word holding its total size, followed by the caller's bytes.
#include "client/setup/dll/common/c_src/memory/cmem.h"

#include "client/setup/dll/common/c_src/messages/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void *cmem_alloc(size_t size)
{
    const size_t total = size + sizeof(size_t);
    auto *block = static_cast<size_t *>(total > size ? std::calloc(1, total) : nullptr);
    if (!block) {
        char text[80];
        std::snprintf(text, sizeof text, "Error: Cannot Allocate Memory (size = %ld).",
                      static_cast<long>(total));
        show_message("Memory Allocation Error!", text);
        return nullptr;
    }
    *block = total;
    return block + 1;
}

void cmem_free(void *block)
{
    if (block)
        std::free(static_cast<size_t *>(block) - 1);
}

char *cmem_strdup(const char *text)
{
    auto *copy = static_cast<char *>(cmem_alloc(std::strlen(text) + 1));
    return copy ? std::strcpy(copy, text) : nullptr;
}
