// What an action writes to standard error: the message log and af lines of a process without
// a log file.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test
{

template <typename Action> std::string stderr_of(Action action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

} // namespace test
