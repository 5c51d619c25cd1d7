// Starting a command line through the command processor.
//
// The processor is named by its full path in the system directory: a bare "cmd" would be looked
// for in the program's and the current directory first, where anyone could plant one. /S makes it
// strip exactly the outer quotes that we add. The arguments are caret-escaped so that the
// processor hands them on as literal text; a "%" gets a caret after it, which keeps it from
// starting a variable name and is itself removed.
#include "oslib/nt_host.h"

#include "oslib/nt_api.h"
#include "oslib/nt_host_seam.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

std::string nt_cmd_literal(std::string_view text)
{
    std::string escaped;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (std::strchr("&|<>^()\"!", c))
            escaped += '^';
        escaped += c;
        // Followed by a character of its own escape, or by this caret.
        if (c == '%' && i + 1 < text.size() && !std::strchr("&|<>^()\"!", text[i + 1]))
            escaped += '^';
    }
    return escaped;
}

namespace
{

std::string command_processor()
{
    char directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory)
        return {};
    return std::string(directory, length) + "\\cmd.exe";
}

} // namespace

void *nt_spawn_cmd(const char *command, const char *arguments, int console)
{
    std::string_view run = command ? command : "";
    if (run.starts_with("exec "))
        run.remove_prefix(5);
    const std::string processor = command_processor();
    if (run.empty() || processor.empty())
        return nt_fail(NT_EINVAL), nullptr;

    std::string given(run), extra = arguments ? arguments : "";
    std::replace(given.begin(), given.end(), '/', '\\');
    std::replace(extra.begin(), extra.end(), '/', '\\');
    std::string line = '"' + processor + "\" /V:OFF /S /C \"" + given + ' ' +
                       nt_cmd_literal(extra) + '"';

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    const DWORD flags = NORMAL_PRIORITY_CLASS | (console >= 0 ? CREATE_NEW_CONSOLE : 0);
    if (!nt_host.create_process(processor.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                nullptr, nullptr, &startup, &started)) {
        NT_REPORT("Create Process Failed", GetLastError());
        return nullptr;
    }
    CloseHandle(started.hThread);
    return started.hProcess;
}
