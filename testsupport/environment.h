// Changes to the test process's environment, which the programs that it starts inherit.
#pragma once

#include <optional>
#include <string>

namespace test
{

// Sets a variable (null removes it) and puts the old value back at the end of the scope.
class ScopedEnv
{
public:
    ScopedEnv(std::string name, const char *value);
    ScopedEnv(std::string name, const std::string &value) : ScopedEnv(name, value.c_str()) {}
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace test
