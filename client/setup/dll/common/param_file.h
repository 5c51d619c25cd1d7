// The installer parameter file, PNX\PNXPARAM.INI in the temporary directory. The installer engine
// leaves its inputs there, one section per product, and reads the answers back afterwards.
//
// A value may be a password: nothing here logs or shows one, and neither should a caller.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Written by the engine.
inline constexpr char param_install_dir[] = "ACTUAL_INSTALL_DIR";
inline constexpr char param_password[] = "DLVM_PASSWORD";

// The product code of the service agent.
inline constexpr char product_service_agent[] = "SRVAGENT";

enum class post_install { proceed, abort };

// One product's section of the file. Where there is no temporary directory, every value is missing
// and every change fails.
class param_file
{
public:
    // Below the system's temporary path, where the engine puts it for custom actions.
    static param_file in_temp_path(std::string_view product_code);
    // Below the directory in the variable TEMP, where the engine puts it for programs.
    static param_file in_temp_variable(std::string_view product_code);

    // The whole value, however long; none when the key is missing.
    std::optional<std::string> read(const char *key) const;

    // Each returns false when the file cannot be changed.
    bool remove(const char *key) const;
    bool write_post_install_flag(post_install verdict) const;
    bool write_reboot_requested(bool requested) const;

private:
    param_file(std::string directory, std::string_view product_code);
    bool write(const char *key, const char *value) const;

    std::string path_; // empty when there is no temporary directory
    std::string section_;
};
