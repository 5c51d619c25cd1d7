// Stands in for libsarn.dll.
#include "quormrun/quormrun.h"
#include "quormrun/tests/script.h"

int lginit()
{
    stand_in::record("lginit");
    return stand_in::scripted_number("lginit", 0);
}

int RunningAsAdministrator()
{
    stand_in::record("RunningAsAdministrator");
    return stand_in::scripted_number("RunningAsAdministrator", 1);
}
