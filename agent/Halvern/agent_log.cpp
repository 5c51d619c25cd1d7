// Names and writes the agent log.
#include "agent/Halvern/agent_log.h"

#include "common/win_handle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace halvern
{

constexpr size_t max_text_length = 98;

static bool is_printable(char c)
{
    return c >= ' ' && c <= '~';
}

bool format_log_path(log_path &path, const char *directory, const char *instance)
{
    const unsigned length =
        std::snprintf(path, sizeof path, "%s\\agent_%s.log", directory, instance);
    return length < sizeof path;
}

void format_fallback_log_path(log_path &path, const char *instance)
{
    // The name may be the very thing that is wrong, so it is cut and made fit for a file.
    char name[64];
    std::snprintf(name, sizeof name, "%s", instance);
    std::replace_if(
        name, name + std::strlen(name),
        [](char c) { return !is_printable(c) || std::strchr("\\/:*?\"<>|", c); }, '_');

    char directory[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    path[0] = '\0';
    if (length == 0 || length >= sizeof directory)
        return;
    directory[length - 1] = '\0'; // the closing backslash
    if (!format_log_path(path, directory, name))
        path[0] = '\0';
}

void append_log_line(const char *path, std::string_view text)
{
    text = text.substr(0, max_text_length);
    const int text_length = std::ranges::find_if_not(text, is_printable) - text.begin();

    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[sizeof "MM/DD/YY HH:MM:SS - \n\r\n" + max_text_length];
    const int length = std::snprintf(
        line, sizeof line, "%02d/%02d/%02d %02d:%02d:%02d - %.*s\n\r\n", now.wMonth, now.wDay,
        now.wYear % 100, now.wHour, now.wMinute, now.wSecond, text_length, text.data());

    const kernel_handle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    DWORD written;
    SetFilePointer(file.get(), 0, nullptr, FILE_END);
    WriteFile(file.get(), line, length, &written, nullptr);
}

} // namespace halvern
