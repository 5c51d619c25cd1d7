// Rewrites <install dir>\uninstall\uninstall.bom so that files below extend\<package>\ are credited
// to their package.
//
// The file is never lost: the new contents are written completely to uninstall.bom.xxxtemp, the
// old ones are copied to uninstall.bom.old, and then the temporary file takes the place of the
// bill of materials in one rename. A failure on the way leaves it as it was.
#include "client/setup/dll/varnock/uninstall_line.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr size_t registry_text_size = 512; // names and data, terminator included
constexpr char environment_key[] = "Software\\Delvanta\\Environment";
constexpr char install_dir_value[] = "DUDODAZAVUD";

// The current user's DUDODAZAVUD; empty when it is missing, not a string or too long.
std::string read_user_install_dir()
{
    key_handle key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, environment_key, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return {};
    // The name must match exactly, and the registry compares names without case.
    for (DWORD index = 0;; index++) {
        char name[registry_text_size];
        DWORD name_size = sizeof name;
        const LONG found =
            RegEnumValueA(key.get(), index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
        if (found == ERROR_NO_MORE_ITEMS)
            return {};
        if (found != ERROR_SUCCESS || std::strcmp(name, install_dir_value) != 0)
            continue;

        char data[registry_text_size + 1] = {};
        DWORD type, data_size = registry_text_size;
        if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE *>(data),
                             &data_size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ) || std::strlen(data) >= registry_text_size)
            return {};
        return data;
    }
}

bool read_whole_file(const std::string &path, std::string &contents)
{
    const kernel_handle file(CreateFileA(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    char block[4096];
    DWORD read;
    while (ReadFile(file.get(), block, sizeof block, &read, nullptr)) {
        if (read == 0)
            return true;
        contents.append(block, read);
    }
    return false;
}

bool write_all(HANDLE file, std::string_view bytes)
{
    DWORD written;
    return WriteFile(file, bytes.data(), bytes.size(), &written, nullptr) &&
           written == bytes.size();
}

// Writes the rewritten lines to the temporary file; false, with the file removed, on any failure.
bool bom_rewrite_lines(const std::string &bom, const std::string &temporary)
{
    std::string contents;
    if (!read_whole_file(bom, contents))
        return false;
    kernel_handle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;
    bool written = true;
    try {
        for (size_t start = 0; written && start < contents.size();) {
            const size_t end = std::min(contents.find('\n', start), contents.size() - 1) + 1;
            written = write_all(file.get(), bom_rewrite_line({&contents[start], end - start}));
            start = end;
        }
    } catch (const std::bad_alloc &) {
        written = false;
    }
    written = CloseHandle(file.release()) && written;
    if (!written)
        DeleteFileA(temporary.c_str());
    return written;
}

// Windows 95 has no MoveFileEx: there the old file goes first, and comes back from the backup
// when the temporary file cannot take its place.
bool replace_file(const std::string &bom, const std::string &backup, const std::string &temporary)
{
    if (MoveFileExA(temporary.c_str(), bom.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED || !DeleteFileA(bom.c_str()))
        return false;
    if (MoveFileA(temporary.c_str(), bom.c_str()))
        return true;
    CopyFileA(backup.c_str(), bom.c_str(), FALSE);
    return false;
}

} // namespace

int __stdcall DLLUpdateBomFile()
try {
    const std::string directory = read_user_install_dir();
    if (directory.empty())
        return 0;
    const std::string bom = directory + "\\uninstall\\uninstall.bom";
    const std::string backup = bom + ".old", temporary = bom + ".xxxtemp";
    if (temporary.size() >= MAX_PATH || !bom_rewrite_lines(bom, temporary))
        return 0;
    if (CopyFileA(bom.c_str(), backup.c_str(), FALSE) && replace_file(bom, backup, temporary))
        return 1;
    DeleteFileA(temporary.c_str());
    return 0;
} catch (const std::bad_alloc &) {
    return 0;
}
