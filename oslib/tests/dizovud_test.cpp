// The message-service client against the stand-in service, installed stopped in the service
// manager; the pipe open and the pauses go through the client's seam.
#include "oslib/dizovud.h"
#include "oslib/dizovud_seam.h"
#include "testsupport/agent_fixture.h"
#include "testsupport/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace
{

using namespace std::string_literals;

const std::string service_program = test::built_file("stand_in_dizovud.exe");
std::vector<DWORD> pauses;
int opens;
DWORD open_flags;

HANDLE WINAPI counting_open(const char *name, DWORD access, DWORD share, SECURITY_ATTRIBUTES *security,
                            DWORD disposition, DWORD flags, HANDLE model)
{
    opens++;
    open_flags = flags;
    return CreateFileA(name, access, share, security, disposition, flags, model);
}

// The client's five seconds for a starting service last until it runs; its other pauses pass.
void WINAPI recording_sleep(DWORD milliseconds)
{
    pauses.push_back(milliseconds);
    if (milliseconds == 5000)
        test::eventually([] { return test::service_state("DizOvud") == SERVICE_RUNNING; });
}

class MessageService : public testing::Test
{
protected:
    MessageService()
    {
        test::remove_service("DizOvud");
        for (const char *suffix : {".requests", ".reply", ".no_pipe"})
            std::filesystem::remove(service_program + suffix);
        const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!service_handle(CreateServiceA(manager.get(), "DizOvud", "DizOvud", SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, service_program.c_str(), nullptr,
                                           nullptr, nullptr, nullptr, nullptr)))
            throw std::runtime_error("cannot create the service");
        dizovud_forget();
        dizovud_os.create_file = counting_open;
        dizovud_os.sleep_ms = recording_sleep;
        pauses.clear();
        opens = 0;
    }
    ~MessageService() override
    {
        dizovud_forget();
        dizovud_os = {};
        test::remove_service("DizOvud");
    }

    // What the service received, one request each.
    static std::vector<std::string> requests()
    {
        const std::string bytes = test::read_file(service_program + ".requests");
        std::vector<std::string> list;
        for (size_t at = 0; at < bytes.size();) {
            const size_t colon = bytes.find(':', at);
            const size_t length = std::stoul(bytes.substr(at, colon - at));
            list.push_back(bytes.substr(colon + 1, length));
            at = colon + 1 + length + 1;
        }
        return list;
    }

    test::ScopedEnv server{"DELVANTASERVER", "srv1"};
};

TEST_F(MessageService, TheFirstSendStartsTheServiceAndNamesTheServer)
{
    ASSERT_EQ(test::service_state("DizOvud"), SERVICE_STOPPED);
    EXPECT_EQ(dizovud_send('I', "hello"), 2);
    EXPECT_EQ(test::service_state("DizOvud"), SERVICE_RUNNING);
    EXPECT_EQ(pauses, std::vector<DWORD>{5000});
    EXPECT_EQ(dizovud_handshake_done(), 1);
    EXPECT_EQ(open_flags, DWORD(SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION));

    EXPECT_EQ(dizovud_send('I', "again"), 1);
    EXPECT_EQ(requests(), (std::vector<std::string>{"srv1", "S|I|hello\0"s, "S|I|again\0"s}));
    EXPECT_EQ(opens, 1);
}

TEST_F(MessageService, RefusedAndOverlongTexts)
{
    EXPECT_EQ(dizovud_send('I', std::string(DIZOVUD_TEXT_MAX, 'x').c_str()), 2);
    EXPECT_EQ(dizovud_send('I', std::string(DIZOVUD_TEXT_MAX + 1, 'x').c_str()), -1);
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1].size(), 4096u);

    test::write_file(service_program + ".reply", "F");
    EXPECT_EQ(dizovud_send('I', "no"), -1);
    test::write_file(service_program + ".reply", "S" + std::string(100, '+')); // a longer reply
    EXPECT_EQ(dizovud_send('I', "yes"), 1);
    EXPECT_EQ(dizovud_send('I', "yes"), 1);
    EXPECT_EQ(requests().size(), 5u);
}

TEST_F(MessageService, WithoutAPipeTenAttemptsThenOneAtEachSend)
{
    test::write_file(service_program + ".no_pipe", "");
    EXPECT_EQ(dizovud_send('I', "lost"), -2);
    EXPECT_EQ(opens, 10);
    EXPECT_EQ(pauses, (std::vector<DWORD>{5000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));

    EXPECT_EQ(dizovud_send('I', "lost"), -2);
    EXPECT_EQ(opens, 11);
    EXPECT_EQ(pauses.size(), 10u);
    EXPECT_EQ(dizovud_send_fmt('A', nullptr, "%s", "x", nullptr), -1);
}

TEST_F(MessageService, AFormattedRequestCarriesItsExtraTextAndReference)
{
    EXPECT_EQ(dizovud_send_fmt('W', "the detail", "class %s\n", "name", "ref 12"), 1);
    EXPECT_EQ(dizovud_send_fmt('W', "class name and more", "class %s\n", "name", nullptr), 1);
    EXPECT_EQ(dizovud_send_fmt('E', nullptr, "%s", std::string(4091, 'y').c_str(), nullptr), 1);
    EXPECT_EQ(dizovud_send_fmt('E', nullptr, "%s", std::string(4092, 'y').c_str(), nullptr), -1);
    EXPECT_EQ(dizovud_send_fmt('E', "z", "%s", std::string(4090, 'y').c_str(), nullptr), -1);
    EXPECT_EQ(requests(), (std::vector<std::string>{
                              "srv1",
                              "S|W|class name\n the detail See Also:ref 12\0"s,
                              "S|W|class name\n\0"s,
                              "S|E|" + std::string(4091, 'y') + '\0',
                          }));
}

std::string crlf_times(int count)
{
    std::string text;
    while (count-- > 0)
        text += "\r\n";
    return text;
}

TEST(LineFeeds, GetACarriageReturnBeforeThem)
{
    const struct {
        std::string text;
        int capacity;
        std::string expected;
    } table[] = {
        {"a\nb", 16, "a\r\nb"},
        {std::string(600, '\n'), 2000, crlf_times(600)},
        {"abcdef", 4, "abc"},
        {"a\nb", 3, "a\r"},
        {"", 1, ""},
    };
    for (const auto &row : table) {
        std::vector<char> buffer(std::max<size_t>(row.capacity, row.text.size() + 1));
        std::copy(row.text.begin(), row.text.end(), buffer.begin());
        msg_lf_to_crlf(buffer.data(), row.capacity);
        EXPECT_EQ(buffer.data(), row.expected) << row.text.size();
    }
}

} // namespace
