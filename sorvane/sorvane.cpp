// The library's only code. It is linked without the C runtime, so nothing runs at load or unload
// but this, and the image imports nothing.
#include <windows.h>

extern "C" BOOL WINAPI sorvane_entry(HINSTANCE, DWORD, void *)
{
    return TRUE;
}
