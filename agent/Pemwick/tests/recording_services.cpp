// Takes the place of Halvern's service exports, and prints the calls that carry a password.
#include "agent/Halvern/halvern.h"

#include <cstdio>

static int record(const char *function, const char *instance, const char *password)
{
    std::printf("%s %s [%s]\n", function, instance, password);
    return std::fflush(stdout) == 0;
}

int CreateInstance(const char *instance, const char *password)
{
    return record(__func__, instance, password);
}

int CreateOsagent(const char *instance, const char *password)
{
    return record(__func__, instance, password);
}

int StopInstance(const char *)
{
    return 0;
}

int StopOsagent(const char *)
{
    return 0;
}

int RemoveInstance(const char *)
{
    return 0;
}

int RemoveOsagent(const char *)
{
    return 0;
}
