// The host services on Windows, through the OS layer.
#include "clientrt/host.h"

#include "oslib/oslib.h"

#include <cstdlib>
#include <direct.h>

int cvt_access(const char *path, int mode)
{
    return nt_access(path, mode);
}

std::string user_home_dir()
{
    if (!nt_getpwnam(nt_getlogin()) && !nt_getpwuid(nt_getuid()))
        return {};
    // The record has no home field. Windows hands that directory to the session at logon.
    const char *drive = std::getenv("HOMEDRIVE");
    const char *path = std::getenv("HOMEPATH");
    return drive && path ? std::string(drive) + path : "";
}

int cvt_chdir(const char *path)
{
    return path && _chdir(path) == 0 ? 0 : -1;
}
