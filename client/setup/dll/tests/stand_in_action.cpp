// A custom-action library whose results show the arguments that reached it.
#include "client/setup/dll/common/custom_action.h"

#include <cstdlib>

int __stdcall CustomCallback(const char *name)
{
    return std::atoi(name);
}

// With one digit in each argument, the result has the five digits in their order.
int __stdcall CustomDialog(const char *name, int32_t value1, int32_t value2, int32_t value3,
                           int32_t value4)
{
    return std::atoi(name) * 10000 + value1 * 1000 + value2 * 100 + value3 * 10 + value4;
}
