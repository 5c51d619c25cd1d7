// The fixed sequence of calls into the two outside libraries. Usage is shown as a warning: the
// program goes on after asm_usage returns.
#include "quormrun/quormrun.h"

#include <cstdlib>

namespace
{

// Outside results are not trusted to be non-null.
bool starts_with(const char *text, char c)
{
    return text && *text == c;
}

} // namespace

int main(int argc, char **argv)
{
    lginit();
    if (!RunningAsAdministrator())
        return -1;

    if (!asm_setup(&argc, argv))
        asm_usage();
    if (starts_with(getMode(), 's') && (argc == 0 || starts_with(argv[0], '-')))
        asm_usage();

    char *names[] = {asm_myname(), nullptr};
    ar_state state{};
    if (!ar_init(&state, names, 0))
        std::exit(1);
    return asm_run(&state, argv);
}
