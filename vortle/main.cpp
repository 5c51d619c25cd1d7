#include "oslib/oslib.h"

int main()
{
    nt_exit(nt_security_init(0) == 0 ? 0 : 1);
}
