// Finds a server instance's product directory in the registry.
#include "agent/Halvern/halvern.h"

#include <cstdio>

int GetDlvmDir(const char *instance, char *directory)
{
    if (!instance)
        return 0;

    char path[2 * MAX_PATH]; // holds the longest name that a key can have
    const unsigned length =
        std::snprintf(path, sizeof path, "SOFTWARE\\Delvanta\\morvel\\%s\\Environment", instance);
    CRegistry key;
    return length < sizeof path &&
           key.Init(path, CRegistry::open_read_only, HKEY_LOCAL_MACHINE, nullptr) ==
               ERROR_SUCCESS &&
           key.Read("DUDODAZAVUD", directory, product_directory_size) == ERROR_SUCCESS;
}

char *ConvertChar(char *text, int from, int to)
{
    for (; text && *text; text++)
        if (*text == static_cast<char>(from))
            *text = static_cast<char>(to);
    return text;
}
