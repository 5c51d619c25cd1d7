// A build of the client runtime library with one export. It leaves a trace when its code is run.
#include <windows.h>

extern "C" __declspec(dllexport) void EXPORT_NAME() {}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, void *)
{
    SetEnvironmentVariableA("RUNTIME_CODE_RAN", "1");
    return TRUE;
}
