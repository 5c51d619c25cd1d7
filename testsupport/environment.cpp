#include "testsupport/environment.h"

#include <cstdlib>

namespace test
{

static void set_variable(const std::string &name, const char *value)
{
#ifdef _WIN32
    // Updates both the C runtime's copy and the process's own block; an empty value removes.
    _putenv((name + "=" + (value ? value : "")).c_str());
#else
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
#endif
}

ScopedEnv::ScopedEnv(std::string name, const char *value) : name_(std::move(name))
{
    if (const char *previous = std::getenv(name_.c_str()))
        previous_ = previous;
    set_variable(name_, value);
}

ScopedEnv::~ScopedEnv()
{
    set_variable(name_, previous_ ? previous_->c_str() : nullptr);
}

} // namespace test
