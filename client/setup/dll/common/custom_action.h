// What a custom-action library exports, under these plain names, for varnock to bind. `name` is the
// dialog entry's; the results reach the installer engine unchanged.
#pragma once

#include <cstdint>

extern "C" {

int __stdcall CustomCallback(const char *name);

// The meaning of the values is a matter between the engine and the library.
int __stdcall CustomDialog(const char *name, int32_t value1, int32_t value2, int32_t value3,
                           int32_t value4);
}
