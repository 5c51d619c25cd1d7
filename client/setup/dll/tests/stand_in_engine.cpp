// stand_in_engine LIBRARY PRODUCT: the engine's post-install step, in a process of its own, which
// can be given another Windows version than the test has. The exit status is the step's result.
#include "client/setup/dll/common/bind_export.h"
#include "client/setup/dll/tembrel/tembrel.h"

int main(int argc, char **argv)
{
    const auto post_install =
        argc == 3 ? BIND_EXPORT(LoadLibraryA(argv[1]), POST_INSTALL) : nullptr;
    return post_install ? post_install(argv[2]) : 2;
}
