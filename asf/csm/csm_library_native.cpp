// The native build loads a module's shared object the same way, so the tests under the sanitizers
// reach the real loading path.
#include "asf/csm/csm.h"

#include <dlfcn.h>

void *csm_dlopen(const char *path, csm_init_fn *init)
{
    *init = nullptr;
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library)
        *init = reinterpret_cast<csm_init_fn>(dlsym(library, "csm_init"));
    return library;
}

void csm_dlclose(void *library)
{
    dlclose(library);
}
