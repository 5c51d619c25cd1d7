// Binds a library's function by name, with the type of its declaration.
#pragma once

#include <windows.h>

// Null when the module is null or lacks the export.
template <typename Function> Function *bind_export(HMODULE module, const char *name)
{
    const FARPROC address = module ? GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function *>(reinterpret_cast<void *>(address));
}

#define BIND_EXPORT(module, function) bind_export<decltype(::function)>(module, #function)
