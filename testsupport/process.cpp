#include "testsupport/process.h"

#include <filesystem>
#include <stdexcept>

namespace test
{

namespace
{

// Quotes a word so that the C runtime's command-line parser gives it back unchanged.
std::string quote(const std::string &word)
{
    if (!word.empty() && word.find_first_of(" \t\"") == word.npos)
        return word;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '"')
            quoted.append(backslashes + 1, '\\');
        backslashes = c == '\\' ? backslashes + 1 : 0;
        quoted += c;
    }
    return quoted.append(backslashes, '\\') + '"';
}

HANDLE inheritable(const kernel_handle &handle)
{
    SetHandleInformation(handle.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle.get();
}

kernel_handle create_output(const std::string &path)
{
    return kernel_handle(CreateFileA(path.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

} // namespace

std::string built_file(const std::string &name)
{
    char own_path[MAX_PATH];
    GetModuleFileNameA(nullptr, own_path, sizeof own_path);
    return std::filesystem::path(own_path).replace_filename(name).string();
}

std::vector<std::string> built_command(const std::string &name, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), built_file(name));
    return arguments;
}

bool eventually(const std::function<bool()> &condition, unsigned timeout_ms)
{
    for (const DWORD start = GetTickCount(); !condition(); Sleep(5))
        if (GetTickCount() - start > timeout_ms)
            return false;
    return true;
}

Process::Process(const std::vector<std::string> &command)
{
    std::string command_line;
    for (const std::string &word : command)
        command_line += (command_line.empty() ? "" : " ") + quote(word);

    kernel_handle child_input;
    CreatePipe(child_input.put(), input_.put(), nullptr, 0);
    const kernel_handle out = create_output(output_ / "out"), err = create_output(output_ / "err");

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(child_input);
    startup.hStdOutput = inheritable(out);
    startup.hStdError = inheritable(err);
    PROCESS_INFORMATION started;
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started))
        throw std::runtime_error("cannot start " + command_line);
    CloseHandle(started.hThread);
    process_ = kernel_handle(started.hProcess);
    main_thread_id_ = started.dwThreadId;
}

Process::~Process()
{
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), INFINITE);
}

void Process::write_input(std::string_view bytes)
{
    DWORD written;
    WriteFile(input_.get(), bytes.data(), bytes.size(), &written, nullptr);
}

std::string Process::out() const
{
    return normalize_newlines(read_file(output_ / "out"));
}

std::string Process::raw_out() const
{
    return read_file(output_ / "out");
}

std::string Process::err() const
{
    return normalize_newlines(read_file(output_ / "err"));
}

RunResult Process::wait(unsigned timeout_ms)
{
    input_.reset();
    DWORD status = timed_out;
    if (WaitForSingleObject(process_.get(), timeout_ms) == WAIT_OBJECT_0)
        GetExitCodeProcess(process_.get(), &status);
    return {static_cast<int>(status), out(), err()};
}

RunResult run(const std::vector<std::string> &command)
{
    return Process(command).wait();
}

} // namespace test
