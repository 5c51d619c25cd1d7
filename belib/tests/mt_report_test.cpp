// Assertion reports and panics in a simulated server process: the log and af lines, the report
// program, the dumps and what vortle.exe reads from them, suspension and the end of the server.
#include "belib/belib.h"
#include "vortle/tests/vortle_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <regex>

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

namespace
{

namespace fs = std::filesystem;

// The files of the directory whose names begin with the prefix.
std::vector<std::string> files_named(const std::string &directory, const std::string &prefix)
{
    // The order of directory entries is unspecified, so callers check the number of files before
    // they use the first.
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path().string());
    return found;
}

// Paths are given to the server with forward slashes and appear so in its log, so expected texts
// are built the same way.
std::string slashed(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Gives each test its own directory for the log, the af files and the dumps. The variable for the
// argument recorder is set before a test starts its server, so the server and the programs it runs
// can inherit it.
struct Reports : testing::Test {
    const test::Installation site;
    const test::TempDir dir;
    const std::string log = dir / "online.log", record = dir / "arguments";
    const std::string af_dir = dir / "af dir";
    const test::ScopedEnv target{"RECORD_ARGUMENTS_TO", record};

    Reports()
    {
        fs::create_directories(af_dir);
        site.copy_product_data();
    }

    // Puts the caller's options first and adds one VP, the log, a common directory for af files
    // and dumps, and a report program that writes down its arguments.
    std::unique_ptr<test::ServerProcess> start(std::vector<std::string> options = {})
    {
        options.insert(options.end(),
                       {"--vps", "1", "--log", log, "--af-dir", slashed(af_dir), "--dump-dir",
                        slashed(af_dir), "--report-program",
                        test::built_file("record_arguments.exe")});
        return std::make_unique<test::ServerProcess>(options);
    }
};

// Follows one failure through the log, the af file named there and the arguments of the report
// program, then repeats it with the program switched off.
TEST_F(Reports, AFailureWritesTheLogAndTheAfFileAndRunsTheProgram)
{
    auto server = start();
    server->command("report-flags 0x1 0x1 0");
    server->command("assert 3 \"the pool is gone\"");
    const std::string logged = test::read_file(log);
    EXPECT_THAT(logged, HasSubstr("  Assert Failed: the pool is gone\r\n"));
    EXPECT_THAT(logged, HasSubstr("  Delvanta Pellum Version 7.30.T    \r\n"));
    EXPECT_THAT(logged, ContainsRegex("Who: Thread\\(\\d+, failure, 0, 1\\)\r\n\t\tFile: "
                                      "simserver.c Line: 42"));
    EXPECT_THAT(logged, HasSubstr("Result: Condition failed (test)"));
    const auto af_files = files_named(af_dir, "af.");
    // Fatal, because the first element is used next.
    ASSERT_EQ(af_files.size(), 1u);
    const std::string af_name = fs::path(af_files[0]).filename().string();
    EXPECT_THAT(logged, HasSubstr("See Also: " + slashed(af_dir) + "/" + af_name + "\r\n"));

    const std::string af = test::read_file(af_files[0]);
    EXPECT_THAT(af, ContainsRegex("^\\d\\d:\\d\\d:\\d\\d  \r?\n\\d\\d:\\d\\d:\\d\\d  Delvanta "
                                  "Pellum Version 7.30.T    \r?\n"));
    EXPECT_THAT(af, HasSubstr("Assert Failed: the pool is gone"));
    EXPECT_THAT(af, HasSubstr("End of assertion failure 1 ---"));
    // The third value of report-flags was 0, which asks for no dump of the shared memory.
    EXPECT_TRUE(files_named(af_dir, "shmem.").empty());

    // The dump directory holds a blank: it reaches the program as one argument.
    const std::string arguments = test::read_file(record);
    // The directory is expected here in its native spelling, although the server was given it with
    // forward slashes and logs it that way.
    EXPECT_THAT(arguments, HasSubstr("3\n" + af_dir + "\n" + af_name + "\n0\n"));

    // The next command's thread is another one, with an af file of its own.
    fs::remove(record);
    // Just the second value gains 0x800, and the assertion of kind 3 then runs no program. The
    // record was removed beforehand, so its absence proves that.
    server->command("report-flags 0x1 0x801 0");
    server->command("assert 3 \"again\"");
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(files_named(af_dir, "af.").size(), 2u);
}

// The fourth value is the counter: with 1, the first report is written in full along with the
// notice, and the text of the second does not reach the log.
TEST_F(Reports, KindOneReportsStopAfterTheCounterRunsOut)
{
    auto server = start();
    server->command("report-flags 0x801 0x801 0 1");
    server->command("assert 1 \"first\"");
    server->command("assert 1 \"second\"");
    const std::string logged = test::read_file(log);
    EXPECT_THAT(logged, HasSubstr("Assert Failed: first"));
    EXPECT_THAT(logged, HasSubstr("Further reports of this kind are suppressed."));
    EXPECT_THAT(logged, Not(HasSubstr("second")));
}

// The sample is written before the failure so that the dump contains it. The server is still
// running at the end, so the view of the dump can be compared with that of the live memory.
TEST_F(Reports, TheReportDumpLoadsInVortle)
{
    auto server = start();
    server->command("sample");
    server->command("report-flags 0x801 0x801 1");
    server->command("assert 2 \"with a dump\"");
    const auto dumps = files_named(af_dir, "shmem.");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_THAT(dumps[0], ContainsRegex("shmem\\.\\w+\\.1$"));
    EXPECT_THAT(test::read_file(log), HasSubstr(", shmem."));
    EXPECT_EQ(output_of({"view", dumps[0]}), output_of({"view"}));
}

// 0x811 is the 0x801 of the other tests plus 0x10, which suspends the failing thread. The server
// must still answer commands afterwards.
TEST_F(Reports, ASuspendedThreadLeavesTheServerRunning)
{
    auto server = start();
    server->command("report-flags 0x811 0x811 0");
    server->command("assert 2 \"suspend me\"");
    EXPECT_THAT(test::read_file(log), HasSubstr("is suspended after an assertion failure"));
    EXPECT_EQ(server->ask("mcb").empty(), false);
    // Its VP still answers the announcement of a new segment.
    server->command("pool grown 2");
    // A request of 1 MB makes the pool grow. Had the VP not answered the announcement, the log
    // would tell of a timeout.
    EXPECT_NE(server->ask("alloc grown 0x100000 5"), "0x0");
    EXPECT_THAT(test::read_file(log), Not(HasSubstr("timed out")));
}

// 0xA01 is 0x801 plus 0x200. The failure is still reported, and then the server panics and ends
// with status 1.
TEST_F(Reports, AFailureWithFlag0x200EndsTheServer)
{
    auto server = start();
    server->command("report-flags 0x801 0xA01 0");
    EXPECT_EQ(server->end_with("assert 3 \"fatal\"").status, 1);
    const std::string logged = test::read_file(log);
    EXPECT_THAT(logged, ContainsRegex("simserver.c, line 42, thread \\d+, proc id \\d+, fatal\\."));
    EXPECT_THAT(logged, HasSubstr("PANIC: Attempting to bring system down"));
}

// A span of 2 for 3 operations is the inconsistency that sets off the failure. The alarm program
// and the report program are the same recorder, so the exact content of the record also shows that
// it ran for the alarm alone.
TEST_F(Reports, AKernelIoFailureRaisesTheAioAlarmAndReportsAFailure)
{
    auto server = start({"--alarm-program", test::built_file("record_arguments.exe")});
    server->command("report-flags 0x801 0x801 0");
    server->command("aio-fail 2 3");
    // The fatal alarm runs the program and waits for it; the report runs none (0x800).
    const std::string text = "kaio_bb_unpack(): span (2) is < ops (3)";
    EXPECT_EQ(test::read_file(record),
              "5\n6\nInternal Subsystem failure: 'AIO'\n" + text + "\n\n--\n");
    const std::string logged = test::read_file(log);
    EXPECT_THAT(logged, HasSubstr("  " + text + "\r\n"));
    EXPECT_THAT(logged, HasSubstr("File: r:\\belib\\kaio.c Line: 2048\r\n"));
    EXPECT_THAT(logged, HasSubstr("  Result: " + text + "\r\n"));
    EXPECT_THAT(logged, HasSubstr("  Action: line 1695\r\n"));
    EXPECT_EQ(server->ask("mcb").empty(), false) << "the server goes on";

    // Unless failures end it.
    server->command("report-flags 0x801 0xA01 0");
    // 4 is less than 5, so this is the same failure; the added 0x200 now makes it end the server.
    EXPECT_EQ(server->end_with("aio-fail 4 5").status, 1);
    EXPECT_THAT(test::read_file(log), HasSubstr("PANIC: Attempting to bring system down"));
}

// The end of the program's code, from the image file's headers.
uint32_t code_end_of(const std::string &program)
{
    const std::string image = test::read_file(program);
    // The headers are copied out of the string, as their place in it need not suit the alignment
    // of the structures. The first one gives the offset of the second.
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    // With an image base of 0x400000, code at 0x1000 and a code size of 0x5000, the end is
    // 0x406000. This is an address for an image loaded at its preferred base.
    return nt.OptionalHeader.ImageBase + nt.OptionalHeader.BaseOfCode +
           nt.OptionalHeader.SizeOfCode;
}

// The first command starts the profiling and the second ends it and writes the file, so no file
// may exist in between.
TEST_F(Reports, ProfilingTwiceWritesOneFileWithTheEndOfTheCode)
{
    // The file goes to the current directory and not to the test's own, so leftovers of earlier
    // runs would be counted.
    for (const std::string &old : files_named(".", "mon"))
        fs::remove(old);
    auto server = start();
    server->command("profile");
    EXPECT_TRUE(files_named(".", "mon").empty());
    server->command("profile");
    const auto written = files_named(".", "mon");
    ASSERT_EQ(written.size(), 1u);
    const std::string bytes = test::read_file(written[0]);
    // Removed before the next fatal assertion, which could otherwise leave the file behind.
    fs::remove(written[0]);
    ASSERT_GE(bytes.size(), 12u);
    uint32_t header[3];
    std::memcpy(header, bytes.data(), sizeof header);
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(header[1], code_end_of(test::built_file("simserver.exe")));
    EXPECT_EQ(header[2], 0u);
    // Three 32-bit words are followed by half as many bytes as the address of the code's end:
    // 0x406000 would give 0x203000 bytes after the 12 of the header.
    EXPECT_EQ(bytes.size(), 12u + header[1] / 2);
    const std::string logged = test::read_file(log);
    EXPECT_THAT(logged, ContainsRegex("Profiling started for process \\d+"));
    EXPECT_THAT(logged, HasSubstr("results written to " + fs::path(written[0]).filename().string()));
}

// Adds the variable that names the dump directory for a panic. The base is constructed first, so
// af_dir is already set when it is used here.
struct Panic : Reports {
    const test::ScopedEnv dump_dir{"DUMPDIR", slashed(af_dir)};
};

// What vortle.exe shows of the live server is kept before the panic and compared with what it
// reads from the dump afterwards.
TEST_F(Panic, TheDumpOfAPanicLoadsInVortleAndTheServerIsGone)
{
    // Set before the server starts, since a process takes over its environment when it is created.
    const test::ScopedEnv dump("DUMPSHMEM", "1");
    auto server = start();
    server->command("sample");
    const std::string info = output_of({"info"}), view = output_of({"view"});
    // A tool that follows the buffer holds the set while the server ends.
    test::Process follower(test::built_command("vortle.exe", {"-t", "view"}));
    EXPECT_EQ(server->end_with("panic \"the end\"").status, 1);
    const auto dumps = files_named(af_dir, "shmem.");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_THAT(dumps[0], ContainsRegex("shmem\\.\\d+\\.ABORT$"));
    EXPECT_THAT(test::read_file(log), HasSubstr("shmem sent to " + slashed(af_dir) + "/shmem."));
    EXPECT_EQ(output_of({"info", dumps[0]}), info);
    EXPECT_EQ(output_of({"view", dumps[0]}), view);
    // Without a dump file the tool looks for the live set, which must be gone although the
    // follower attached to it is still in scope.
    const test::RunResult after = vortle({"info"});
    EXPECT_THAT(after.err + after.out, HasSubstr("not found")) << after.err << after.out;
}

// One callback deletes a file and the other writes a line, so a single line in the callback file
// shows that it ran once. GCORE is set and DUMPSHMEM is not, so a core command is logged but no
// shared memory is dumped.
TEST_F(Panic, CallbacksRunOnceAndNoDumpWithoutDumpShmem)
{
    const std::string doomed = dir / "doomed";
    test::write_file(doomed, "x");
    const test::ScopedEnv core("GCORE", "1");
    auto server = start();
    server->command("callback 2 " + doomed);
    server->command("callback 3");
    EXPECT_EQ(server->end_with("panic \"callbacks\"").status, 1);
    EXPECT_FALSE(fs::exists(doomed));
    EXPECT_EQ(test::normalize_newlines(test::read_file(log + ".callback")), "called\n");
    EXPECT_TRUE(files_named(af_dir, "shmem.").empty());
    // The dump directory, which holds a blank, is one quoted argument of the core command.
    const std::string quoted = "\\^\"" + std::regex_replace(slashed(af_dir), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") + "\\^\"";
    // The back-references demand the same process number in all three places. The directory is
    // escaped first, so that a dot in its name matches just a dot, and a caret is expected before
    // each quote.
    EXPECT_TRUE(std::regex_search(test::read_file(log), std::regex("gcore (\\d+); mv core.\\1 " + quoted + "/core.\\1.ABORT")))
        << test::read_file(log);
}

} // namespace
