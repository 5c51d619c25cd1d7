// The user and host names, and the help calls, through the exports of varnock.dll. Failures of the
// platform are answered through import hooks.
#include "client/setup/dll/varnock/tests/system_helpers.h"

#include <winsock.h>

namespace
{

using testing::ElementsAre;

class Names : public SystemHelpers
{
protected:
    std::vector<std::string> host_names() { return with_three_buffers(DLLGetHostName); }

    int cleanups = 0;
    const test::ImportHook<WSACleanup> count_cleanups{library_name, "WSACleanup", [this] {
                                                          cleanups++;
                                                          return WSACleanup();
                                                      }};
};

TEST_F(Names, AgreeWithThePlatform)
{
    char user[system_text_size], own_user[system_text_size];
    unsigned long size = sizeof user;
    DWORD own_size = sizeof own_user;
    ASSERT_TRUE(GetUserNameA(own_user, &own_size));
    EXPECT_NE(DLLGetUserName(user, &size), 0);
    EXPECT_STREQ(user, own_user);
    EXPECT_EQ(size, own_size);

    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    char host[256];
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    const hostent *entry = gethostbyname(host);
    ASSERT_NE(entry, nullptr);
    const std::string full = entry->h_name;
    WSACleanup();
    EXPECT_THAT(host_names(), ElementsAre("1", host, full, "?"));
    EXPECT_EQ(cleanups, 1);
}

TEST_F(Names, ReportEachSocketsFailureAndStopTheSockets)
{
    {
        const test::ImportHook<WSAStartup> refuse(library_name, "WSAStartup",
                                                  [](WORD, WSADATA *) { return WSASYSNOTREADY; });
        EXPECT_THAT(host_names(),
                    ElementsAre("0", "?", "?", "WSAStartup() failed (error = 10091)"));
        EXPECT_EQ(cleanups, 0);
    }
    {
        const test::ImportHook<gethostname> refuse(library_name, "gethostname", [](char *, int) {
            WSASetLastError(WSAENETDOWN);
            return SOCKET_ERROR;
        });
        EXPECT_THAT(host_names(),
                    ElementsAre("0", "?", "?", "gethostname() failed (error = 10050)"));
        EXPECT_EQ(cleanups, 1);
    }
    {
        const test::ImportHook<gethostname> name(library_name, "gethostname", [](char *name, int) {
            std::strcpy(name, "nowhere.invalid");
            return 0;
        });
        const test::ImportHook<gethostbyname> refuse(library_name, "gethostbyname",
                                                     [](const char *) -> hostent * {
                                                         WSASetLastError(WSAHOST_NOT_FOUND);
                                                         return nullptr;
                                                     });
        EXPECT_THAT(host_names(),
                    ElementsAre("0", "nowhere.invalid", "?",
                                "gethostbyname(nowhere.invalid) failed (error = 11001)"));
        EXPECT_EQ(cleanups, 2);
    }
}

TEST_F(Names, HostNamesAreCutToTheirBuffers)
{
    const std::string long_name(300, 'h');
    const test::ImportHook<gethostname> name(library_name, "gethostname",
                                             [&](char *buffer, int size) {
                                                 std::memcpy(buffer, long_name.data(), size);
                                                 return 0;
                                             });
    const test::ImportHook<gethostbyname> resolve(library_name, "gethostbyname", [&](const char *) {
        static hostent entry{};
        entry.h_name = const_cast<char *>(long_name.c_str());
        return &entry;
    });
    EXPECT_THAT(host_names(), ElementsAre("1", std::string(255, 'h'), std::string(255, 'h'), "?"));
}

TEST_F(Names, HelpOpensTheContextOrTheContents)
{
    struct Call {
        HWND window;
        std::string file;
        UINT command;
        ULONG_PTR data;
        bool operator==(const Call &) const = default;
    };
    std::vector<Call> calls;
    const test::ImportHook<WinHelpA> help(
        library_name, "WinHelpA", [&](HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
            calls.push_back({window, file ? file : "<null>", command, data});
            return BOOL{7};
        });
    const auto window = reinterpret_cast<HWND>(0x1234);
    // Only the first 99 characters count.
    const std::string long_context = std::string(98, '0') + "42" + "999";
    EXPECT_EQ(DLLHelp(window, "bx.hlp", "1234"), 7);
    EXPECT_EQ(DLLHelp(window, "bx.hlp", ""), 7);
    EXPECT_EQ(DLLHelp(window, "bx.hlp", nullptr), 7);
    EXPECT_EQ(DLLHelp(window, "bx.hlp", long_context.c_str()), 7);
    EXPECT_EQ(DLLHelpClose(window), 7);
    EXPECT_THAT(calls, ElementsAre(Call{window, "bx.hlp", HELP_CONTEXT, 1234},
                                   Call{window, "bx.hlp", HELP_CONTENTS, 0},
                                   Call{window, "bx.hlp", HELP_CONTENTS, 0},
                                   Call{window, "bx.hlp", HELP_CONTEXT, 4},
                                   Call{window, "<null>", HELP_QUIT, 0}));
}

} // namespace
