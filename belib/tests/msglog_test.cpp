// The message log in a simulated server, its copy to the message service, the command runners and
// af streams.
#include "belib/belib.h"
#include "belib/mt_exec_seam.h"
#include "oslib/dizovud.h"
#include "oslib/dizovud_seam.h"
#include "testsupport/agent_fixture.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::HasSubstr;
using testing::MatchesRegex;

namespace
{

using namespace std::string_literals;

// The lines of a log, each without its CR LF; fails on a line feed without a carriage return.
std::vector<std::string> log_lines(std::string bytes)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, bytes.npos);
        lines.push_back(bytes.substr(at, end - at));
        // The text is split at CR LF pairs alone, so a line feed without its carriage return stays
        // inside a piece and is found here.
        EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
        at = end + 2;
    }
    return lines;
}

TEST(MessageLog, TheServersLogFileHasADateLineThenStampedLines)
{
    const test::Installation site;
    const std::string path = site.dir / "online.log";
    test::ServerProcess server({"--log", path});
    server.command("log \"first\"");
    server.command("log \"" + std::string(600, 'x') + "\"");
    // The server's command parser resolves the escapes: backslash-n becomes a line feed inside one
    // message, so this single command yields two lines in the log.
    server.command("log \"two\\nlines \\\"quoted\\\" \\\\\"");
    const auto lines = log_lines(test::read_file(path));
    // Blank, date, blank, one line for "first", one for the 600 x's and two for the last message
    // make seven. It is an ASSERT because the indexes below need them all.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "");
    EXPECT_THAT(lines[1],
                MatchesRegex("\\w\\w\\w \\w\\w\\w +\\d+ \\d\\d:\\d\\d:\\d\\d \\d\\d\\d\\d"));
    EXPECT_EQ(lines[2], "");
    EXPECT_THAT(lines[3], MatchesRegex("\\d\\d:\\d\\d:\\d\\d  first"));
    // Dropping eight characters removes the hh:mm:ss stamp. Of the 600 x's 510 remain, and the
    // slash marks the cut.
    EXPECT_EQ(lines[4].substr(8), "  " + std::string(510, 'x') + "/");
    EXPECT_EQ(lines[5].substr(8), "  two");
    // The stamp belongs to the message, not to the line: what follows the line feed has neither
    // time nor indent.
    EXPECT_EQ(lines[6], "lines \"quoted\" \\");
    EXPECT_EQ(server.err(), "");
}

TEST(MessageLog, WithoutALogFileLinesGoToStandardError)
{
    const test::Installation site;
    test::ServerProcess server;
    server.command("log \"to the console\"");
    // The pipe reads standard error as text, without the carriage returns.
    EXPECT_THAT(server.err(), MatchesRegex("\n\\w.*\n\n\\d\\d:\\d\\d:\\d\\d  to the console\n"));
}

// The client's five seconds for a starting service last until it runs.
void WINAPI wait_until_running(DWORD)
{
    test::eventually([] { return test::service_state("DizOvud") == SERVICE_RUNNING; });
}

// The stand-in message service, installed stopped.
struct MessageService : testing::Test {
    MessageService()
    {
        test::remove_service("DizOvud");
        // Deletes the requests recorded by an earlier test, which could otherwise satisfy this
        // test's searches.
        std::filesystem::remove(program + ".requests");
        const service_handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!service_handle(CreateServiceA(manager.get(), "DizOvud", "DizOvud", SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                           SERVICE_ERROR_NORMAL, program.c_str(), nullptr, nullptr,
                                           nullptr, nullptr, nullptr)))
            throw std::runtime_error("cannot create the service");
        dizovud_forget();
        dizovud_os.sleep_ms = wait_until_running;
    }
    ~MessageService() override
    {
        dizovud_forget();
        // Resets the whole hook table, which takes out the sleep replacement that the constructor
        // put in.
        dizovud_os = {};
        test::remove_service("DizOvud");
    }

    // Members are initialised before the constructor's body runs, so the path is ready when the
    // body deletes the record and creates the service, and the server name is already in the
    // environment.
    const std::string program = test::built_file("stand_in_dizovud.exe");
    test::ScopedEnv server{"DELVANTASERVER", "srv1"};
};

TEST_F(MessageService, PrintfAlsoSendsItsTextWithKindI)
{
    testing::internal::CaptureStderr();
    // The result is 2, not the 7 characters of "pool 12", so it can't be used as a length.
    EXPECT_EQ(msglog_printf("%s %d", "pool", 12), 2);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("  pool 12\n"));
    // The s suffix keeps the zero byte in the expected string, so the search also proves that the
    // request carries the text's terminator.
    EXPECT_THAT(test::read_file(program + ".requests"), HasSubstr("S|I|pool 12\0"s));

    testing::internal::CaptureStderr();
    msglog_printf("%s", std::string(2000, 'y').c_str()); // formatted into 960 bytes
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_THAT(logged, HasSubstr("  " + std::string(510, 'y') + "/\n"));
    // The two copies are cut separately: the log line ends after 510 characters, while the service
    // gets 959 characters and the terminator, the full 960 bytes.
    EXPECT_THAT(test::read_file(program + ".requests"),
                HasSubstr("|I|" + std::string(959, 'y') + '\0'));
}

TEST_F(MessageService, AnAlarmOfAnUnknownClassReachesTheServiceWithTheEndRowsText)
{
    testing::internal::CaptureStderr();
    // A plain message goes ahead, so the alarm isn't the first thing that the service is sent.
    msglog_printf("%s", "handshake first");
    // A lambda that converts to a plain function pointer can't capture, so the counter is static;
    // it is set to zero separately because a static keeps its value if the test is repeated.
    static int starts;
    starts = 0;
    mt_exec_nowait_start = [](const char *, uintptr_t) {
        starts++;
        return 0;
    };
    invoke_alarm(99, 12, 3, "no such class", "details", 0);
    // The real start function goes back before the checks, so that later tests in this process
    // don't meet the counting one.
    mt_exec_nowait_start = nt_spawn_nowait;
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("  no such class\n"));
    EXPECT_EQ(starts, 0);
    const std::string requests = test::read_file(program + ".requests");
    // Class 99 has no row of its own. The number 12 fills the end row's text, and the alarm's
    // specific text follows after a blank.
    EXPECT_THAT(requests, HasSubstr("|W|init_alarm(): alarmprog = '12' no such class"));
    EXPECT_THAT(requests, HasSubstr("details"));
}

TEST(CommandRunner, TooLongACommandIsRefused)
{
    // Both start at 5, a value that neither outcome gives, so the checks show that the call wrote
    // them.
    int result = 5, error = 5;
    const std::string word(600, 'w');
    const char *two[] = {word.c_str(), word.c_str(), nullptr};
    EXPECT_EQ(mt_exec_nowait(two, 0, &result, &error), -1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, -1);

    // 1022 + 1 + 1 makes 1024, the largest size accepted; the 1023 characters tried below would
    // need 1025.
    const std::string fits(1022, 'w'); // and its blank and the terminator
    const char *one[] = {fits.c_str(), nullptr};
    EXPECT_EQ(mt_exec_nowait(one, 0, &result, &error), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, 0);
    const std::string over(1023, 'w');
    one[0] = over.c_str();
    EXPECT_EQ(mt_exec_nowait(one, 0, &result, &error), -1);
}

TEST(CommandRunner, WaitingReturnsOnceTheCommandEnded)
{
    const test::TempDir dir;
    const std::string record = dir / "record";
    const test::ScopedEnv target("RECORD_COMMAND_LINE_TO", record);
    const std::string command = test::built_file("record_command_line.exe") + " one two";
    EXPECT_EQ(mt_exec_wait(command.c_str()), 0);
    // The record is read at once, without polling, so it is complete only if the call really
    // waited for the program to end.
    EXPECT_THAT(test::read_file(record), HasSubstr("one two"));
    EXPECT_EQ(mt_exec_wait(""), 0);
}

TEST(AfStreams, ModeStringsGiveTheirOpenFlags)
{
    // A "b" at the end adds 0x8000 to the flags of the text mode: "w" gives 0x301 and "wb" 0x8301.
    // Strings that aren't recognised, such as "a+b", give 0, the same as "r".
    const std::pair<const char *, int> modes[] = {
        {"r", 0},        {"w", 0x301},    {"a", 0x109},   {"r+", 0x102},  {"w+", 0x302},
        {"a+", 0x10A},   {"rb", 0x8000},  {"wb", 0x8301}, {"ab", 0x8109}, {"rb+", 0x8102},
        {"wb+", 0x8302}, {"ab+", 0x810A}, {"a+b", 0},     {"x", 0},       {"", 0},
    };
    for (const auto &[mode, flags] : modes)
        EXPECT_EQ(af_mode_flags(mode), flags) << mode;
}

TEST(AfStreams, AnAfHandleWritesThroughItsDescriptor)
{
    const test::TempDir dir;
    const std::string path = dir / "af.txt";
    const int handle = af_stream_open(path.c_str(), "w");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(handle & AF_HANDLE_BIT, AF_HANDLE_BIT);
    EXPECT_EQ(af_stream_printf(handle, "%s %d\n", "line", 1), 7);
    // One call formats at most 511 characters; the result counts what was written, not the 600
    // asked for.
    EXPECT_EQ(af_stream_printf(handle, "%s", std::string(600, 'z').c_str()), 511);
    EXPECT_EQ(af_stream_close(handle), 0);
    // read_file keeps carriage returns, as the log test relies on, so this also shows that mode
    // "w" writes a bare line feed.
    EXPECT_EQ(test::read_file(path), "line 1\n" + std::string(511, 'z'));

    const int appending = af_stream_open(path.c_str(), "ab+");
    af_stream_printf(appending, "!");
    af_stream_close(appending);
    EXPECT_EQ(test::read_file(path).back(), '!');
    // The directory doesn't exist, and a failed open is reported as handle 0.
    EXPECT_EQ(af_stream_open((dir / "none/x").c_str(), "r"), 0);
}

} // namespace
