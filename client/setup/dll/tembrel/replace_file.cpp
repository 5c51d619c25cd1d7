// Windows NT takes requests to move a file at the next start; Windows 95 reads them from
// WININIT.INI; Win32s has no such means.
#include "client/setup/dll/tembrel/replace_file.h"

#include <windows.h>

#include <cstdio>
#include <optional>

namespace
{

constexpr unsigned last_copy_number = 999;

enum class platform { windows_nt = 1, win32s = 2, windows_95 = 3 };

platform current_platform()
{
    constexpr DWORD not_nt_bit = 0x80000000;
    constexpr BYTE win32s_major_version = 3;

    const DWORD version = GetVersion();
    if (!(version & not_nt_bit))
        return platform::windows_nt;
    return LOBYTE(version) > win32s_major_version ? platform::windows_95 : platform::win32s;
}

std::optional<std::string> copy_beside(const std::string &source, const std::string &target)
{
    const std::string stem = target.substr(0, target.rfind('.'));
    for (unsigned number = 1; number <= last_copy_number; number++) {
        char extension[sizeof ".999"];
        std::snprintf(extension, sizeof extension, ".%03u", number);
        const std::string copy = stem + extension;
        if (CopyFileA(source.c_str(), copy.c_str(), TRUE))
            return copy;
        if (!file_exists(copy))
            break; // the name was free, so another one would do no better
    }
    return std::nullopt;
}

// WININIT.INI is carried out before the system understands long file names.
std::string short_path(const std::string &path)
{
    char buffer[MAX_PATH];
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? buffer : path;
}

// The section is extended as a whole. Writing the key NUL by itself would overwrite a deletion that
// another installer is waiting for, and could leave the deletion without the renaming.
bool add_to_wininit(const std::string &copy, const std::string &target)
{
    static constexpr char section[] = "Rename";
    constexpr size_t max_section_size = 32767;

    char windows_dir[MAX_PATH];
    const UINT dir_length = GetWindowsDirectoryA(windows_dir, sizeof windows_dir);
    if (dir_length == 0 || dir_length >= sizeof windows_dir)
        return false;
    const std::string wininit = std::string(windows_dir) + "\\WININIT.INI";

    std::string lines(max_section_size, '\0');
    lines.resize(GetPrivateProfileSectionA(section, lines.data(), lines.size(), wininit.c_str()));
    const std::string short_target = short_path(target);
    lines += "NUL=" + short_target + '\0';
    lines += short_target + '=' + short_path(copy) + '\0';
    return lines.size() < max_section_size &&
           WritePrivateProfileSectionA(section, lines.c_str(), wininit.c_str());
}

replacement move_into_place(const std::string &copy, const std::string &target)
{
    bool scheduled = false;
    switch (current_platform()) {
    case platform::windows_nt:
        scheduled = MoveFileExA(copy.c_str(), target.c_str(),
                                MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
        break;
    case platform::windows_95:
        if (MoveFileExA(copy.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return replacement::done;
        scheduled = add_to_wininit(copy, target);
        break;
    case platform::win32s:
        break;
    }
    return scheduled ? replacement::at_next_start : replacement::failed;
}

} // namespace

bool file_exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

replacement copy_or_replace(const std::string &source, const std::string &target)
{
    if (CopyFileA(source.c_str(), target.c_str(), FALSE))
        return replacement::done;
    const auto copy = copy_beside(source, target);
    if (!copy)
        return replacement::failed;
    const replacement outcome = move_into_place(*copy, target);
    if (outcome == replacement::failed)
        DeleteFileA(copy->c_str());
    return outcome;
}
