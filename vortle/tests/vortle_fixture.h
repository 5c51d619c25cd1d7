// Running vortle.exe, and the output that the simulated server's records should give.
#pragma once

#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

inline const std::string short_header = "File       Line session \n";
inline const std::string short_prefix = "srv.c      42   7       ";
inline const std::string skip_line = "possible buffer overrun, skipping ahead\n";
inline const std::string error_line = "buffer overrun or formatting error, records skipped\n";

// The short layout's lines for the numbered records `first` to `last`.
inline std::string numbered(int first, int last)
{
    std::string lines;
    for (int i = first; i <= last; i++)
        lines += short_prefix + "record " + std::to_string(i) + "\n";
    return lines;
}

inline test::RunResult vortle(const std::vector<std::string> &arguments)
{
    return test::run(test::built_command("vortle.exe", arguments));
}

// The standard output of a run that must succeed silently.
inline std::string output_of(const std::vector<std::string> &arguments)
{
    const test::RunResult result = vortle(arguments);
    EXPECT_EQ(result.status, 0) << arguments[0];
    EXPECT_EQ(result.err, "") << arguments[0];
    return result.out;
}

inline void expect_error(const std::vector<std::string> &arguments, int status,
                         const std::string &message)
{
    SCOPED_TRACE(testing::PrintToString(arguments).substr(0, 80));
    const test::RunResult result = vortle(arguments);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, "");
}

template <typename Action> std::string printed_by(Action action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// This process is the server, so a test sees its memory as the server does.
struct LiveServer : testing::Test {
    test::Installation site;
    test::SimulatedServer server;
    trace_control_area &control = server.control();
};
