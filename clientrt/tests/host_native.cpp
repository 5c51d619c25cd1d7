// Stands in for the Windows host in the native build, where no user is known.
#include "clientrt/host.h"

#include <unistd.h>

int cvt_access(const char *path, int mode)
{
    return access(path, mode);
}

std::string user_home_dir()
{
    return {};
}

int cvt_chdir(const char *path)
{
    return path && chdir(path) == 0 ? 0 : -1;
}
