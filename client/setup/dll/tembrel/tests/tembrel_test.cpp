// tembrel.dll under an engine, in every case that leaves nothing waiting for a restart.
#include "client/setup/dll/tembrel/tests/product_fixture.h"
#include "testsupport/pe_exports.h"

namespace
{

constexpr char proceed[] = "REBOOT_REQUESTED=N\nPOST_INSTALL_FLAG=PROCEED\n";

class Tembrel : public Product
{
protected:
    void expect_failure(const Names &extensions_left)
    {
        const std::string library = test::read_file(bin("dll"));
        EXPECT_EQ(POST_INSTALL("CSDK"), -1);
        EXPECT_EQ(answers(), "REBOOT_REQUESTED=N\nPOST_INSTALL_FLAG=ABORT\n");
        EXPECT_EQ(bom(), "");
        EXPECT_EQ(bin_extensions(), extensions_left);
        EXPECT_TRUE(test::read_file(bin("dll")) == library);
    }

    static auto windows_version(DWORD version)
    {
        return test::ImportHook<GetVersion>("tembrel.dll", "GetVersion", [=] { return version; });
    }
};

TEST_F(Tembrel, ExportsExactlyItsEntries)
{
    EXPECT_EQ(test::exported_names(test::built_file("tembrel.dll")),
              (Names{"CustomCallback", "CustomDialog", "POST_INSTALL"}));
    EXPECT_EQ(CustomDialog("CSDK", 1, 2, 3, 4), 1);
}

TEST_F(Tembrel, InstallsIntoAFreshTreeOnceTheEngineHasSetItsHome)
{
    EXPECT_EQ(run_in_dialog_sequence(), -1);
    EXPECT_EQ(bin_extensions(), Names{"79x"});

    DLLSetVariable("__home", home.c_str());
    EXPECT_EQ(run_in_dialog_sequence(), 0);
    EXPECT_EQ(test::read_file(bin("dll")), new_build);
    EXPECT_EQ(bin_extensions(), (Names{"79x", "dll"}));
    EXPECT_EQ(bom(), bom_line);
    EXPECT_EQ(variable("__REBOOT_SCREEN"), std::nullopt);
    EXPECT_EQ(answers(), "");
}

TEST_F(Tembrel, PostInstallAnswersInTheProductsSectionAndAppendsToTheBill)
{
    test::write_file(home + "\\uninstall\\uninstall.bom", "earlier\r\n");
    write_parameters(home + "\\");
    DLLSetVariable("__home", "C:\\elsewhere");

    EXPECT_EQ(POST_INSTALL("SILENT,CSDK"), 0);
    EXPECT_EQ(test::read_file(bin("dll")), new_build);
    EXPECT_EQ(bom(), std::string("earlier\r\n") + bom_line);
    EXPECT_EQ(answers(), proceed);
}

TEST_F(Tembrel, PostInstallAbortsForAProductThatIsNotInstalled)
{
    write_parameters("");
    EXPECT_EQ(POST_INSTALL("CSDK"), -1);
    EXPECT_EQ(answers(), "POST_INSTALL_FLAG=ABORT\n");
    EXPECT_EQ(bin_extensions(), Names{"79x"});
}

TEST_F(Tembrel, KeepsOnlyABuildWithoutTheMarkerAndRunsNeither)
{
    SetEnvironmentVariableA("RUNTIME_CODE_RAN", nullptr);
    place_old_build("stand_in_runtime.dll");
    EXPECT_EQ(POST_INSTALL("CSDK"), 0);
    EXPECT_EQ(test::read_file(bin("dll")), new_build);
    EXPECT_EQ(bin_extensions(), (Names{"79x", "dll"}));

    test::write_file(bin("72x"), "an even older build");
    const std::string old_build = place_old_build();
    EXPECT_EQ(POST_INSTALL("CSDK"), 0);
    EXPECT_EQ(test::read_file(bin("dll")), new_build);
    EXPECT_TRUE(test::read_file(bin("72x")) == old_build);
    EXPECT_EQ(GetEnvironmentVariableA("RUNTIME_CODE_RAN", nullptr, 0), 0u);
}

TEST_F(Tembrel, FailsWithoutANewBuild)
{
    place_old_build();
    std::filesystem::remove(bin("79x"));
    expect_failure({"dll"});
}

TEST_F(Tembrel, FailsWhenTheFileInPlaceIsNoLibrary)
{
    for (const char *content : {"", "MZ, but no more"}) {
        test::write_file(bin("dll"), content);
        expect_failure({"79x", "dll"});
    }
}

TEST_F(Tembrel, FailsWhenTheOldBuildCannotBeKept)
{
    place_old_build();
    std::filesystem::create_directory(bin("72x"));
    expect_failure({"72x", "79x", "dll"});
}

TEST_F(Tembrel, FailsWhenAPathWouldBeTooLong)
{
    // The library's path would still fit, but not that of the bill of materials.
    std::string deep = temp / "";
    deep.resize(MAX_PATH - std::size("\\bin\\vorqt07c.dll"), 'd');
    test::write_file(deep + "\\bin\\vorqt07c.79x", new_build);
    for (const std::string &install_dir : {deep, home + std::string(1000, '\\')}) {
        write_parameters(install_dir);
        expect_failure({"79x"});
    }
    EXPECT_FALSE(std::filesystem::exists(deep + "\\bin\\vorqt07c.dll"));
}

TEST_F(Tembrel, FailsWhenEveryTemporaryNameIsTaken)
{
    place_old_build();
    const auto in_use = use_library();
    Names extensions{"72x", "79x", "dll"};
    for (int number = 1001; number <= 1999; number++) {
        const std::string extension = std::to_string(number).substr(1);
        test::write_file(bin(extension), "");
        extensions.insert(extension);
    }
    expect_failure(extensions);
}

TEST_F(Tembrel, FailsAndRemovesItsCopyWhenNoSystemTakesTheRequest)
{
    place_old_build();
    const auto in_use = use_library();
    const test::ImportHook<MoveFileExA> no_move("tembrel.dll", "MoveFileExA",
                                                [](auto...) { return FALSE; });
    const test::ImportHook<WritePrivateProfileSectionA> no_wininit(
        "tembrel.dll", "WritePrivateProfileSectionA", [](auto...) { return FALSE; });

    for (const DWORD version : {0x05650004u /* NT */, 0xC0000004u /* 95 */, 0x80000A03u}) {
        const auto platform = windows_version(version);
        expect_failure({"72x", "79x", "dll"});
    }
}

TEST_F(Tembrel, Windows95NeedsNoRestartWhenTheMoveSucceedsAtOnce)
{
    place_old_build();
    auto in_use = use_library();
    const auto platform = windows_version(0xC0000004);
    const test::ImportHook<MoveFileExA> program_ends("tembrel.dll", "MoveFileExA",
                                                     [&](auto... arguments) {
                                                         in_use.reset();
                                                         return MoveFileExA(arguments...);
                                                     });

    EXPECT_EQ(POST_INSTALL("CSDK"), 0);
    EXPECT_EQ(test::read_file(bin("dll")), new_build);
    EXPECT_EQ(bin_extensions(), (Names{"72x", "79x", "dll"}));
    EXPECT_EQ(answers(), proceed);
}

} // namespace
