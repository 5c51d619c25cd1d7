// The one platform piece of the support-module layer: loading a module's library and finding its
// undecorated `csm_init` export.
#include "asf/csm/csm.h"

#include <windows.h>

void *csm_dlopen(const char *path, csm_init_fn *init)
{
    *init = nullptr;
    HMODULE library = LoadLibraryA(path);
    if (library)
        *init = reinterpret_cast<csm_init_fn>(
            reinterpret_cast<void *>(GetProcAddress(library, "csm_init")));
    return library;
}

void csm_dlclose(void *library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
