// Fuzz target of the installer parameter file: an arbitrary file read, changed and read again
// through one product's section.
#include "client/setup/dll/common/param_file.h"
#include "testsupport/environment.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir temp;
    static const test::ScopedEnv temp_variable{"TEMP", temp.path()};
    static const std::string path = temp / "PNX/PNXPARAM.INI";
    test::write_file(path, {reinterpret_cast<const char *>(data), size});

    const auto file = param_file::in_temp_variable(product_service_agent);
    for (const char *key : {param_password, param_install_dir, "POST_INSTALL_FLAG", ""})
        file.read(key);
    file.remove(param_password);
    file.write_post_install_flag(post_install::abort);
    file.write_reboot_requested(true);
    if (file.read(param_password) || file.read("POST_INSTALL_FLAG") != "ABORT")
        std::abort();
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"[PRODUCT_SRVAGENT]\r\nDLVM_PASSWORD=secret\r\nOTHER=1\r\n",
            "[PRODUCT_A]\r\nDLVM_PASSWORD=" + std::string(1000, 'p') +
                "\r\n[PRODUCT_SRVAGENT]\r\nACTUAL_INSTALL_DIR=C:\\Delvanta\r\nDLVM_PASSWORD=\r\n",
            "; comment\n[product_srvagent]\nPOST_INSTALL_FLAG = PROCEED\n[PRODUCT_SRVAGENT\n="};
}
