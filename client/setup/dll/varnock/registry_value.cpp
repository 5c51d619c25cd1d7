// The value is read whole: its size is asked first, and again whenever it grew in between.
#include "client/setup/dll/varnock/registry_value.h"

#include <algorithm>
#include <cstring>

LONG read_registry_value(HKEY key, const char *name, RegistryText &value)
{
    DWORD size = 0;
    LONG error = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    std::string data;
    while (error == ERROR_SUCCESS || error == ERROR_MORE_DATA) {
        data.resize(size);
        error = RegQueryValueExA(key, name, nullptr, &value.type,
                                 reinterpret_cast<BYTE *>(data.data()), &size);
        if (error == ERROR_SUCCESS)
            break;
    }
    if (error != ERROR_SUCCESS)
        return error;
    data.resize(std::min<size_t>(size, data.size()));
    value.text.assign(data.c_str(), strnlen(data.c_str(), data.size()));
    return ERROR_SUCCESS;
}
