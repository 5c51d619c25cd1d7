// The two ways into the action: from varnock's dialog sequence and as the post-install step.
#include "client/setup/dll/tembrel/tembrel.h"

#include "client/setup/dll/common/bind_export.h"
#include "client/setup/dll/common/param_file.h"
#include "client/setup/dll/tembrel/runtime_library.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/win_handle.h"

#include <new>

namespace
{

constexpr int action_done = 0;
constexpr int action_failed = -1;

// Neither flag is ever cleared: a restart that one product needs is still needed after the next.
bool post_install_mode;
bool reboot_needed;
std::string install_dir;

bool install(const char *component)
{
    const replacement outcome = install_runtime_library(install_dir, component);
    reboot_needed |= outcome == replacement::at_next_start;
    return outcome != replacement::failed;
}

bool install_from_dialog_sequence(const char *component)
{
    // By its bare name, which finds the engine's copy and so the engine's variables.
    const module_handle varnock(LoadLibraryA("varnock"));
    if (const auto get_variable = BIND_EXPORT(varnock.get(), DLLGetVariable)) {
        char home[MAX_PATH];
        if (get_variable("__home", home, sizeof home) == variable_not_found)
            return false;
        install_dir = home;
    }
    const bool installed = install(component);
    const auto set_variable = BIND_EXPORT(varnock.get(), DLLSetVariable);
    if (reboot_needed && set_variable)
        set_variable("__REBOOT_SCREEN", "1");
    return installed;
}

} // namespace

int __stdcall CustomCallback(const char *component)
try {
    if (!component)
        component = "";
    const bool installed =
        post_install_mode ? install(component) : install_from_dialog_sequence(component);
    return installed ? action_done : action_failed;
} catch (const std::bad_alloc &) {
    return action_failed;
}

int __stdcall CustomDialog(const char *, int32_t, int32_t, int32_t, int32_t)
{
    return 1;
}

int __stdcall POST_INSTALL(const char *product_code)
try {
    static constexpr std::string_view silent_prefix = "SILENT,";

    post_install_mode = true;
    std::string code = product_code ? product_code : "";
    if (code.starts_with(silent_prefix))
        code.erase(0, silent_prefix.size());

    const auto parameters = param_file::in_temp_path(code);
    install_dir = parameters.read(param_install_dir).value_or("");
    bool proceed = false;
    if (!install_dir.empty()) {
        proceed = CustomCallback(code.c_str()) == action_done;
        parameters.write_reboot_requested(reboot_needed);
    }
    const bool answered =
        parameters.write_post_install_flag(proceed ? post_install::proceed : post_install::abort);
    return proceed && answered ? action_done : action_failed;
} catch (const std::bad_alloc &) {
    return action_failed;
}
