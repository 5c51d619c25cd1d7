#include "oslib/nt_security.h"

#include <cstdlib>

int nt_security_init(int)
{
    return std::getenv("DELVANTASERVER") ? 0 : 1;
}

int nt_security_cleanup()
{
    return 0;
}

int nt_is_admin()
{
    return 1;
}
