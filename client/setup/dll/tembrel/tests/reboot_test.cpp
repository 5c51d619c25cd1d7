// The replacement of a library that is in use, carried out by Wine's simulated restart.
#include "client/setup/dll/tembrel/tests/product_fixture.h"
#include "testsupport/registry.h"

namespace
{

class Reboot : public Product
{
protected:
    // Only runs the start-up steps again: the session and its programs go on.
    void restart_and_expect_new_build(const Names &extensions_left)
    {
        EXPECT_TRUE(test::read_file(bin("dll")) == old_build);
        EXPECT_TRUE(test::read_file(bin("72x")) == old_build);
        EXPECT_EQ(bom(), bom_line);

        in_use.reset();
        EXPECT_EQ(test::run({"wineboot.exe", "-r"}).status, 0);
        EXPECT_TRUE(test::read_file(bin("dll")) == new_build);
        EXPECT_EQ(bin_extensions(), extensions_left);
    }

    static std::string short_path(const std::string &path)
    {
        char buffer[MAX_PATH];
        return {buffer, GetShortPathNameA(path.c_str(), buffer, sizeof buffer)};
    }

    const std::string old_build = place_old_build();
    module_handle in_use = use_library();
};

TEST_F(Reboot, WindowsNtFromTheDialogSequence)
{
    test::write_file(bin("001"), "taken");
    DLLSetVariable("__home", home.c_str());

    EXPECT_EQ(run_in_dialog_sequence(), 0);
    EXPECT_EQ(variable("__REBOOT_SCREEN"), "1");
    const test::RegistryKey session_manager(HKEY_LOCAL_MACHINE,
                                            "System\\CurrentControlSet\\Control\\Session Manager");
    EXPECT_THAT(session_manager.raw("PendingFileRenameOperations", REG_MULTI_SZ).value_or(""),
                testing::HasSubstr("\\??\\" + bin("002") + '\0' + "!\\??\\" + bin("dll")));

    restart_and_expect_new_build({"001", "72x", "79x", "dll"});
}

TEST_F(Reboot, WindowsNtAsThePostInstallStep)
{
    EXPECT_EQ(POST_INSTALL("CSDK"), 0);
    EXPECT_EQ(answers(), "REBOOT_REQUESTED=Y\nPOST_INSTALL_FLAG=PROCEED\n");
    EXPECT_EQ(variable("__REBOOT_SCREEN"), std::nullopt);

    restart_and_expect_new_build({"72x", "79x", "dll"});
}

TEST_F(Reboot, Windows95BehindTheRequestsOfOtherInstallers)
{
    const test::ScopedKey engine_settings(HKEY_CURRENT_USER,
                                          "Software\\Wine\\AppDefaults\\stand_in_engine.exe");
    engine_settings.set("Version", "win95");
    const std::string wininit = std::getenv("windir") + std::string("\\WININIT.INI");
    const std::string earlier = "[Rename]\r\nNUL=" + temp / "other.tmp" + "\r\n";
    test::write_file(wininit, earlier);

    EXPECT_EQ(test::run({test::built_file("stand_in_engine.exe"), "tembrel", "CSDK"}).status, 0);
    EXPECT_EQ(answers(), "REBOOT_REQUESTED=Y\nPOST_INSTALL_FLAG=PROCEED\n");
    const std::string target = short_path(bin("dll"));
    EXPECT_EQ(test::read_file(wininit),
              earlier + "NUL=" + target + "\r\n" + target + "=" + short_path(bin("001")) + "\r\n");

    restart_and_expect_new_build({"72x", "79x", "dll"});
}

} // namespace
