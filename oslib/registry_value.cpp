#include "oslib/registry_value.h"

static LONG read_value(HKEY root, const std::string &path, const char *name, DWORD &type,
                       void *data, DWORD &size)
{
    key_handle key;
    if (const LONG error = RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.put()))
        return error;
    return RegQueryValueExA(key.get(), name, nullptr, &type, static_cast<BYTE *>(data), &size);
}

LONG reg_read_number(HKEY root, const std::string &path, const char *name, DWORD &number)
{
    DWORD type, value, size = sizeof value;
    if (const LONG error = read_value(root, path, name, type, &value, size))
        return error;
    if (type != REG_DWORD || size != sizeof value)
        return ERROR_INVALID_DATA;
    number = value;
    return 0;
}

LONG reg_read_text(HKEY root, const std::string &path, const char *name, DWORD max_bytes,
                   std::string &text)
{
    std::string value(max_bytes, '\0');
    DWORD type, size = max_bytes;
    if (const LONG error = read_value(root, path, name, type, value.data(), size))
        return error;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    value.resize(size);
    text = value.c_str();
    return 0;
}
