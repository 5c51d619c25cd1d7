// Pemwick.exe as the installer runs it: real services, and real message boxes on a desktop that
// nobody sees.
#include "testsupport/agent_fixture.h"
#include "testsupport/desktop.h"
#include "testsupport/process.h"

#include <gmock/gmock.h>

#include <commctrl.h>

namespace
{

using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr char usage[] = "usage: Pemwick <-install | -uninstall | -stopServices>";
constexpr char no_server_key[] = "Unable to open subkey for Morvel";
constexpr char password[] = "a-password-of-more-than-nineteen-characters";

class Pemwick : public testing::Test
{
protected:
    static void SetUpTestSuite() { test::use_hidden_desktop(); }

    Pemwick()
    {
        test::write_file(parameter_path,
                         std::string("[PRODUCT_SRVAGENT]\r\nDLVM_PASSWORD=") + password + "\r\n");
    }

    // Runs the program to its end and returns the texts of the boxes that it showed.
    static std::vector<std::string> run(const std::vector<std::string> &arguments)
    {
        test::Process program(test::built_command("Pemwick.exe", arguments));
        std::vector<std::string> texts;
        while (const HWND box = test::wait_for_dialog(program, "Pemwick")) {
            EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
            texts.push_back(test::answer_dialog(box));
        }
        EXPECT_EQ(program.wait().status, 0);
        return texts;
    }

    std::string flag() const
    {
        char value[20];
        GetPrivateProfileStringA("PRODUCT_SRVAGENT", "POST_INSTALL_FLAG", "", value, sizeof value,
                                 parameter_path.c_str());
        return value;
    }

    test::AgentMachine machine;
    const std::string parameter_path = machine.root / "pnx\\pnxparam.ini";
    const test::RegistryKey agent_key = machine.console / "AdmAgent";
};

std::vector<DWORD> states(const std::vector<std::string> &services)
{
    std::vector<DWORD> result;
    for (const std::string &service : services)
        result.push_back(test::service_state(service));
    return result;
}

TEST_F(Pemwick, InstallsStopsAndUninstallsTheServicesOfEveryInstance)
{
    const std::string first = machine.add_instance("pem_a");
    const std::string last = machine.add_instance("pem_b", "odd^name");
    for (const char *other_key : {"4x", "CurrentVersion", "Users"})
        machine.add_instance(other_key);
    machine.console.create();
    const std::vector<std::string> services{"osagent30", "fenlock30-pem_a", "fenlock30-pem_b"};

    EXPECT_THAT(run({"-install"}), IsEmpty());
    EXPECT_THAT(states(services), Each(SERVICE_RUNNING));
    EXPECT_THAT(states({"fenlock30-4x", "fenlock30-CurrentVersion", "fenlock30-Users"}),
                Each(test::no_service));
    EXPECT_EQ(test::read_file(first + "\\bin\\osagent.exe.starts"), "|\n");
    EXPECT_EQ(test::read_file(last + "\\bin\\Fenlock.exe.starts"), "pem_b|pem_b\n");
    EXPECT_EQ(agent_key.text("InstanceDLL"), last + "\\bin\\Halvern.dll");
    EXPECT_EQ(flag(), "PROCEED");
    EXPECT_THAT(test::read_file(parameter_path), Not(HasSubstr("PASSWORD")));

    EXPECT_THAT(run({"-uninstall", "now"}), ElementsAre(usage));
    EXPECT_THAT(run({"-stopservices", "now"}), ElementsAre(usage));
    EXPECT_THAT(run({"-stopServices"}), ElementsAre(usage));
    EXPECT_THAT(run({}), ElementsAre(usage));
    EXPECT_THAT(states(services), Each(SERVICE_RUNNING));

    EXPECT_THAT(run({"-stopservices"}), IsEmpty());
    EXPECT_THAT(states(services), Each(SERVICE_STOPPED));
    EXPECT_TRUE(agent_key.exists());

    EXPECT_THAT(run({"-uninstall"}), IsEmpty());
    EXPECT_THAT(states(services), Each(test::no_service));
    EXPECT_FALSE(agent_key.exists());
    EXPECT_TRUE(machine.console.exists());
    EXPECT_EQ(test::read_file(first + "\\agent_pem_a.log"), "");
    EXPECT_EQ(test::read_file(last + "\\agent_pem_b.log"), "");
}

TEST_F(Pemwick, InstallGoesOnDespiteAnArgumentABrokenInstanceAndNoConsole)
{
    machine.add_instance("pem_a");
    (machine.servers / "pem_broken").create();
    machine.add_instance("pem_c");

    EXPECT_THAT(run({"-install", "now"}), ElementsAre(usage));
    EXPECT_THAT(states({"osagent30", "fenlock30-pem_a", "fenlock30-pem_c"}), Each(SERVICE_RUNNING));
    EXPECT_THAT(test::read_file(machine.root / "agent_pem_broken.log"),
                HasSubstr("GetDlvmDir() failed"));
    EXPECT_FALSE(machine.console.exists());
    EXPECT_EQ(flag(), "PROCEED");
}

TEST_F(Pemwick, WithoutServersNothingIsRegistered)
{
    agent_key.create();
    EXPECT_THAT(run({"-install"}), ElementsAre(no_server_key));
    EXPECT_EQ(flag(), "");
    EXPECT_THAT(run({"-uninstall"}), ElementsAre(no_server_key));
    EXPECT_THAT(run({"-stopservices"}), IsEmpty());
    EXPECT_TRUE(agent_key.exists());

    machine.set_product_directory("Users", "C:\\product");
    EXPECT_THAT(run({"-install"}), IsEmpty());
    EXPECT_EQ(agent_key.text("InstanceDLL"), std::nullopt);
    EXPECT_EQ(flag(), "PROCEED");
}

TEST_F(Pemwick, PasswordComesFromTheFileThenTheSettingThenIsABlank)
{
    // The service manager does not give a password back, so a copy of the program is put beside a
    // library that records what it is asked for.
    machine.set_product_directory("pem_a", "C:\\product");
    const std::string program = machine.root / "Pemwick.exe";
    test::write_file(program, test::read_file(test::built_file("Pemwick.exe")));
    test::write_file(machine.root / "Halvern.dll",
                     test::read_file(test::built_file("recording_halvern.dll")));
    const auto installs_with = [](const std::string &used) {
        return "CreateOsagent pem_a [" + used + "]\nCreateInstance pem_a [" + used + "]\n";
    };

    {
        const test::ScopedEnv setting("DLVM_DEFAULT_PASSWORD", "from the setting");
        EXPECT_EQ(test::run({program, "-install"}).out, installs_with(password));
        EXPECT_EQ(test::run({program, "-install"}).out, installs_with("from the setting"));
    }
    EXPECT_EQ(test::run({program, "-install"}).out, installs_with(" "));
}

TEST_F(Pemwick, MainFrameIsHiddenAndHasItsBarsAndAboutBox)
{
    // The usage box keeps the program alive and its messages flowing.
    test::Process program({test::built_file("Pemwick.exe")});
    const HWND usage_box = test::wait_for_dialog(program, "Pemwick");
    const HWND frame = FindWindowA(nullptr, "Pemwick - Pemwi1");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(IsWindowVisible(frame));

    const auto child = [&](const char *type) {
        return FindWindowExA(frame, nullptr, type, nullptr);
    };
    EXPECT_EQ(SendMessageA(child(TOOLBARCLASSNAMEA), TB_BUTTONCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageA(child(STATUSCLASSNAMEA), SB_GETPARTS, 0, 0), 4);
    EXPECT_TRUE(FindWindowExA(child("MDICLIENT"), nullptr, nullptr, "Pemwi1"));

    PostMessageA(frame, WM_COMMAND, 57664, 0);
    const HWND about_box = test::wait_for_dialog(program, "About Pemwick");
    ASSERT_TRUE(about_box);
    EXPECT_EQ(test::answer_dialog(about_box), "Pemwick Version 1.0");
    test::answer_dialog(usage_box);
    EXPECT_EQ(program.wait().status, 0);
}

} // namespace
