// The calling process's environment, through the C runtime, which also keeps the platform's copy
// that child processes inherit.
#include "client/setup/dll/common/c_src/memory/cmem.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int __stdcall DLLPutEnv(const char *assignment)
{
    return _putenv(or_empty(assignment)) == 0 ? 0 : -1;
}

const char *__stdcall DLLGetEnv(const char *name)
{
    return std::getenv(or_empty(name));
}

int __stdcall DLLAddToPath(const char *directory, const char *current_path)
{
    directory = or_empty(directory);
    current_path = or_empty(current_path);
    const size_t size =
        std::strlen("PATH=;") + std::strlen(current_path) + std::strlen(directory) + 1;
    // The runtime keeps its own copy.
    char *assignment = static_cast<char *>(cmem_alloc(size));
    if (!assignment)
        return -1;
    std::snprintf(assignment, size, "PATH=%s;%s", current_path, directory);
    const int result = DLLPutEnv(assignment);
    cmem_free(assignment);
    return result;
}
