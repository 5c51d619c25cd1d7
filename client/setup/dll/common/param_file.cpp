// The installer parameter file, read and written with the private-profile functions as the engine
// does.
#include "client/setup/dll/common/param_file.h"

#include <windows.h>

#include <cstdlib>

param_file::param_file(std::string directory, std::string_view product_code)
    : section_("PRODUCT_" + std::string(product_code))
{
    if (directory.empty())
        return;
    if (!directory.ends_with('\\') && !directory.ends_with('/'))
        directory += '\\';
    path_ = directory + "PNX\\PNXPARAM.INI";
}

param_file param_file::in_temp_path(std::string_view product_code)
{
    char directory[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    return {std::string(directory, length < sizeof directory ? length : 0), product_code};
}

param_file param_file::in_temp_variable(std::string_view product_code)
{
    const char *directory = std::getenv("TEMP");
    return {directory ? directory : "", product_code};
}

std::optional<std::string> param_file::read(const char *key) const
{
    // No line of the file can hold this, so it tells a missing value from an empty one.
    static constexpr char missing[] = "no\nvalue";

    if (path_.empty())
        return std::nullopt;
    // A value that fills the buffer may have been cut.
    for (std::string value(MAX_PATH, '\0');; value.resize(value.size() * 2)) {
        const DWORD length = GetPrivateProfileStringA(section_.c_str(), key, missing, value.data(),
                                                      value.size(), path_.c_str());
        if (length + 1 < value.size()) {
            value.resize(length);
            return value == missing ? std::nullopt : std::optional(std::move(value));
        }
    }
}

bool param_file::write(const char *key, const char *value) const
{
    if (path_.empty() || !WritePrivateProfileStringA(section_.c_str(), key, value, path_.c_str()))
        return false;
    // Windows 95 keeps changes in a cache until it is told to write them out.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str());
    return true;
}

bool param_file::remove(const char *key) const
{
    return write(key, nullptr);
}

bool param_file::write_post_install_flag(post_install verdict) const
{
    return write("POST_INSTALL_FLAG", verdict == post_install::proceed ? "PROCEED" : "ABORT");
}

bool param_file::write_reboot_requested(bool requested) const
{
    return write("REBOOT_REQUESTED", requested ? "Y" : "N");
}
