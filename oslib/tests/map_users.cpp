// A second process on the UID map. Says "ready", waits for input or its end, and then prints the
// id (or the negated error) of each qualified name on its command line.
#include "oslib/nt_uidmap.h"
#include "oslib/oslib.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (nt_security_init(0) != 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    std::getchar();
    for (int i = 1; i < argc; i++) {
        uint16_t uid;
        const int error = uidmap_lookup_or_assign(argv[i], &uid);
        std::printf("%d\n", error ? -error : uid);
    }
    return 0;
}
