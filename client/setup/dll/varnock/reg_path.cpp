// The current user's Path value. It is rewritten with the type it had, so that an expandable value
// keeps its %NAME% entries working; it is never written back cut.
#include "client/setup/dll/varnock/path_list.h"
#include "client/setup/dll/varnock/registry_value.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"

#include <new>

namespace
{

constexpr char environment_key[] = "Environment";
constexpr char path_value[] = "Path";

int report(const char *token)
{
    setup_error_box(token);
    return path_failed;
}

int write_path(HKEY key, DWORD type, const std::string &value)
{
    const LONG error = RegSetValueExA(
        key, path_value, 0, type, reinterpret_cast<const BYTE *>(value.c_str()), value.size() + 1);
    return error == ERROR_SUCCESS ? path_done : report("SETUP_STR_CANNOT_ADD_TO_PATH");
}

} // namespace

int __stdcall DLLAddDirToRegPath(const char *directory)
try {
    const std::string_view added = or_empty(directory);
    key_handle key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, environment_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        return report("SETUP_STR_NOMEM");

    RegistryText path;
    const LONG error = read_registry_value(key.get(), path_value, path);
    if (error == ERROR_FILE_NOT_FOUND)
        return write_path(key.get(), REG_SZ, std::string(added));
    // A value of another type is not a list of directories to put one in front of.
    if (error != ERROR_SUCCESS || !is_string(path))
        return report("SETUP_STR_CANNOT_ADD_TO_PATH");
    // An empty directory is in every path.
    if (added.empty() || path_list::contains(path.text, added))
        return path_done;
    return write_path(key.get(), path.type, path_list::with_added(path.text, added));
} catch (const std::bad_alloc &) {
    return report("SETUP_STR_NOMEM");
}

int __stdcall DLLDeleteDirFromRegPath(const char *directory)
try {
    const std::string_view removed = or_empty(directory);
    key_handle key;
    LONG error = RegOpenKeyExA(HKEY_CURRENT_USER, environment_key, 0,
                               KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
    if (error == ERROR_FILE_NOT_FOUND)
        return path_done;
    if (error != ERROR_SUCCESS)
        return report("SETUP_STR_CANNOT_ADD_TO_PATH");

    RegistryText path;
    error = read_registry_value(key.get(), path_value, path);
    if (error == ERROR_FILE_NOT_FOUND || (error == ERROR_SUCCESS && !is_string(path)))
        return path_done;
    if (error != ERROR_SUCCESS)
        return report("SETUP_STR_CANNOT_ADD_TO_PATH");
    if (!path_list::contains(path.text, removed))
        return path_done;
    return write_path(key.get(), path.type, path_list::without(path.text, removed));
} catch (const std::bad_alloc &) {
    return report("SETUP_STR_NOMEM");
}
