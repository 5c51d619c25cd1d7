// The product's daemon service in Wine's service manager, through the exports of varnock.dll. The
// service program is the test support's stand-in service.
#include "client/setup/dll/varnock/tests/system_helpers.h"
#include "testsupport/agent_fixture.h"
#include "testsupport/registry.h"

namespace
{

constexpr char service[] = "Bexmoor varnock_test";

class DaemonService : public SystemHelpers
{
protected:
    DaemonService() { test::remove_service(service); }
    ~DaemonService() override { test::remove_service(service); }

    // The result, then the error text.
    std::pair<int, std::string> install(const std::string &directory, const char *parameters = "")
    {
        char error[system_text_size] = "";
        const int result = DLLInstallServices("varnock_test", directory.c_str(), "a", "b",
                                              parameters, "c", "d", error);
        return {result, error};
    }

    static std::pair<int, std::string> failed(const std::string &text) { return {1, text}; }

    void expect_configuration()
    {
        const test::ServiceConfig config = test::service_config(service);
        EXPECT_EQ(config.display_name, service);
        EXPECT_EQ(config.binary_path, "\"" + product_directory + "\\bin\\bxdaemon.exe\"");
        EXPECT_EQ(config.account, "LocalSystem");
        EXPECT_EQ(config.type, DWORD{SERVICE_WIN32_OWN_PROCESS});
        EXPECT_EQ(config.start_type, DWORD{SERVICE_AUTO_START});
        EXPECT_EQ(config.error_control, DWORD{SERVICE_ERROR_NORMAL});
        // The service manager's query gives no dependencies under Wine, and Wine's CreateServiceA
        // stores bytes from beyond the end of the list after its first entry: only that is read.
        const test::RegistryKey key(HKEY_LOCAL_MACHINE,
                                    std::string("SYSTEM\\CurrentControlSet\\Services\\") + service);
        EXPECT_THAT(key.raw("DependOnService", REG_MULTI_SZ),
                    testing::Optional(testing::StartsWith(std::string("Tcpip\0", 6))));
    }

    const test::ScopedKey vendor{HKEY_LOCAL_MACHINE, "SOFTWARE\\Bexmoor"};
    const test::RegistryKey product = vendor / "Bexmoor ORDBMS";
    const std::string product_directory = temp / "Program Files\\Bexmoor";
};

TEST_F(DaemonService, InstallsThenReconfiguresInOneProcess)
{
    EXPECT_EQ(install(product_directory), std::make_pair(0, std::string()));
    expect_configuration();
    EXPECT_EQ(product.text("BX_SYSPARAMS"), product_directory + "\\bxparams");

    {
        const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        const service_handle handle(OpenServiceA(manager.get(), service, SERVICE_ALL_ACCESS));
        ASSERT_TRUE(ChangeServiceConfigA(handle.get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START,
                                         SERVICE_ERROR_IGNORE, "C:\\other.exe", nullptr, nullptr,
                                         "\0", nullptr, nullptr, "Other"));
    }
    EXPECT_EQ(install(product_directory, "E:\\bxparams"), std::make_pair(0, std::string()));
    expect_configuration();
    EXPECT_EQ(product.text("BX_SYSPARAMS"), "E:\\bxparams");
}

TEST_F(DaemonService, RemovesTheServiceOnlyWhenStopped)
{
    test::write_file(product_directory + "\\bin\\placeholder", "");
    ASSERT_TRUE(CopyFileA(test::built_file("stand_in_agent.exe").c_str(),
                          (product_directory + "\\bin\\bxdaemon.exe").c_str(), FALSE));
    ASSERT_EQ(install(product_directory).first, 0);

    const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // A service marked for deletion goes when its last handle is closed.
    service_handle handle(OpenServiceA(manager.get(), service, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceA(handle.get(), 0, nullptr));
    ASSERT_TRUE(test::eventually([] { return test::service_state(service) == SERVICE_RUNNING; }));

    EXPECT_EQ(install("remove"), failed("Removing the Bexmoor Service"));
    EXPECT_EQ(test::service_state(service), DWORD{SERVICE_RUNNING});
    EXPECT_EQ(product.text("BX_SYSPARAMS"), std::nullopt);

    SERVICE_STATUS status;
    ControlService(handle.get(), SERVICE_CONTROL_STOP, &status);
    ASSERT_TRUE(test::eventually([] { return test::service_state(service) == SERVICE_STOPPED; }));
    handle.reset();
    EXPECT_EQ(install("remove"), std::make_pair(0, std::string()));
    EXPECT_TRUE(test::eventually([] { return test::service_state(service) == test::no_service; }));
}

TEST_F(DaemonService, RemovesNothingOnACleanMachine)
{
    EXPECT_EQ(install("remove"),
              failed(std::string(service) + " OpenService Failed (error = 1060)"));
    EXPECT_FALSE(product.exists());
}

TEST_F(DaemonService, GivesTheUsageForAnythingElse)
{
    EXPECT_EQ(install("neither"), failed("Second arg 'neither' must be 'remove' or <path>\n"));
    EXPECT_EQ(install(""), failed("Second arg '' must be 'remove' or <path>\n"));
    EXPECT_EQ(install("C:\\x\" -k \""),
              failed("Second arg 'C:\\x\" -k \"' must be 'remove' or <path>\n"));
    EXPECT_FALSE(product.exists());

    // The error buffer holds 256 bytes, whatever the texts put into it.
    char error[300];
    std::memset(error, '#', sizeof error);
    const std::string long_text(400, 'n');
    EXPECT_EQ(DLLInstallServices(long_text.c_str(), long_text.c_str(), "", "", "", "", "", error),
              1);
    EXPECT_EQ(std::strlen(error), system_text_size - 1);
    EXPECT_EQ(std::string(error + system_text_size, sizeof error - system_text_size),
              std::string(sizeof error - system_text_size, '#'));
}

TEST_F(DaemonService, ReportsAParameterFileValueThatCannotBeChanged)
{
    {
        const test::ImportHook<RegSetValueExA> refuse(
            library_name, "RegSetValueExA", [](HKEY, LPCSTR, DWORD, DWORD, const BYTE *, DWORD) {
                return LONG{ERROR_ACCESS_DENIED};
            });
        EXPECT_EQ(install(product_directory), failed("RegSetValue(BX_SYSPARAMS) failed"));
    }
    expect_configuration();
    product.set("BX_SYSPARAMS", "E:\\bxparams");
    const test::ImportHook<RegDeleteValueA> refuse(
        library_name, "RegDeleteValueA", [](HKEY, LPCSTR) { return LONG{ERROR_ACCESS_DENIED}; });
    EXPECT_EQ(install("remove"), failed("RegDeleteValue(BX_SYSPARAMS) failed"));
    EXPECT_TRUE(test::eventually([] { return test::service_state(service) == test::no_service; }));
    EXPECT_EQ(product.text("BX_SYSPARAMS"), "E:\\bxparams");
}

TEST_F(DaemonService, ReportsAServiceManagerThatCannotBeReached)
{
    const test::ImportHook<OpenSCManagerA> refuse(library_name, "OpenSCManagerA",
                                                  [](LPCSTR, LPCSTR, DWORD) -> SC_HANDLE {
                                                      SetLastError(ERROR_ACCESS_DENIED);
                                                      return nullptr;
                                                  });
    EXPECT_EQ(install(product_directory), failed("Cannot connect to the Service Manager"));
}

} // namespace
