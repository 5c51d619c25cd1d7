// Stands in for the Windows host in the native build: no user is known, and one locale is.
#include "clientrt/host.h"

#include <cstring>
#include <unistd.h>

int cvt_access(const char *path, int mode)
{
    return access(path, mode);
}

std::string user_home_dir()
{
    return {};
}

bool locale_message_dir(const char *, char (&)[MESSAGE_DIR_SIZE])
{
    return false;
}
