// The library's entry point, which keeps the module handle that its resources are loaded from.
#include "client/setup/dll/varnock/resources.h"

#include <windows.h>

static HINSTANCE own_module;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, void *)
{
    own_module = module;
    return TRUE;
}

bool load_resource_string(unsigned id, char *buffer, int size)
{
    return own_module && LoadStringA(own_module, id, buffer, size) > 0;
}
