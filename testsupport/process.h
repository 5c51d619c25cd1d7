// Runs the built programs as their users would, and collects what they write.
#pragma once

#include "common/win_handle.h"
#include "testsupport/files.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{

// The full path of a program or DLL of this build, such as "vortle.exe".
std::string built_file(const std::string &name);

// The command that runs a program of this build with these arguments.
std::vector<std::string> built_command(const std::string &name, std::vector<std::string> arguments);

// Polls until the condition holds; false when the time runs out first.
bool eventually(const std::function<bool()> &condition, unsigned timeout_ms = 30000);

struct RunResult {
    int status;      // the exit status, or Process::timed_out
    std::string out; // standard output, with plain newlines
    std::string err; // standard error, with plain newlines
};

// A running program. It inherits the test's environment; its standard input is a pipe and its
// output goes to files, so it never blocks on a reader. It is killed at the end of the scope.
class Process
{
public:
    static constexpr int timed_out = -1000;

    // The first word is the program's path.
    explicit Process(const std::vector<std::string> &command);
    ~Process();

    void write_input(std::string_view bytes);
    std::string out() const;     // so far
    std::string raw_out() const; // so far, as written: console programs write CR LF
    std::string err() const;

    // Closes standard input and waits for the end.
    RunResult wait(unsigned timeout_ms = 60000);

    HANDLE handle() const { return process_.get(); }
    DWORD main_thread_id() const { return main_thread_id_; }

private:
    TempDir output_;
    kernel_handle input_;
    kernel_handle process_;
    DWORD main_thread_id_;
};

RunResult run(const std::vector<std::string> &command);

} // namespace test
