// vortle.exe's one-shot and tail views of a live server.
#include "testsupport/simserver/trace_reference.h"
#include "vortle/tests/vortle_fixture.h"

#include <psapi.h>

#include <ctime>

namespace
{

using View = LiveServer;

TEST_F(View, WalksTheRingAheadOfTheWriter)
{
    struct {
        uint32_t size, written, head, tail;
        std::string lines;
    } const cases[] = {
        {100, 100, 50, 10, numbered(10, 49)},
        {100, 100, 59, 60, numbered(80, 99) + numbered(0, 58)},
        {100, 100, 80, 0, numbered(20, 79)},
        {100, 100, 85, 75, numbered(95, 99) + numbered(0, 74) + skip_line},
        {100, 100, 30, 30, ""},
        {100, 20, 50, 10, numbered(10, 19)}, // ends at an empty slot
        {10, 10, 2, 3, numbered(8, 9) + numbered(0, 1)},
        {20, 20, 2, 3, numbered(13, 19) + numbered(0, 1)},
        {21, 21, 5, 0, numbered(20, 20) + skip_line},
        {100, 100, 100, 0, error_line},
    };
    for (const auto &c : cases) {
        server.resize_buffer(c.size);
        std::vector<trace_record> records(c.written, server.record("record %d"));
        for (uint32_t i = 0; i < c.written; i++)
            records[i].arguments[0] = i;
        server.write(records);
        server.move(c.head, c.tail);
        EXPECT_EQ(output_of({"view"}), short_header + c.lines) << c.head << " " << c.tail;
    }
}

TEST_F(View, ABufferThatIsMissingOrOutsideTheSegments)
{
    server.write_numbered(3);
    EXPECT_EQ(output_of({"view", "a", "b"}), short_header + numbered(0, 2)); // no dump file
    control.size = INT32_MAX;
    EXPECT_EQ(output_of({"view"}), short_header + error_line);
    control.buffer = 0x400000;
    EXPECT_EQ(output_of({"view"}), short_header + error_line);
    control.buffer = 0;
    EXPECT_EQ(output_of({"-t", "view"}), short_header);
}

TEST_F(View, FourLayouts)
{
    std::tm noon{.tm_sec = 0,
                 .tm_min = 0,
                 .tm_hour = 12,
                 .tm_mday = 9,
                 .tm_mon = 2,
                 .tm_year = 101,
                 .tm_wday = 0,
                 .tm_yday = 0,
                 .tm_isdst = -1};
    trace_record ordinary = server.record("got %d", {5});
    ordinary.time = std::mktime(&noon);
    ordinary.stamp = 31;
    trace_record skelm = server.record("skelm", {server.store("COMP"), server.store("old.c"), 9,
                                                 0xFE, 1, 2, 0xA, 0xB, 0xFFFFFFFF});
    skelm.time = ordinary.time;
    skelm.component = 18;
    skelm.feature = 40;
    server.write({ordinary, skelm});

    const std::string brief = short_header + short_prefix + "got 5\n";
    const std::string full =
        "Component  Feature    File       Line  Pid   Time     Stamp csvr thrd trans    rstcb    "
        "session MESSAGE\n"
        "VRF_SQL    VRF_CALL   srv.c      42    1234  03/09/101 31    1    17   abc      c01f00   "
        "7       got 5\n";
    const std::string values = "1        2        a        b        ffffffff\n";
    EXPECT_EQ(output_of({"view"}), brief + short_prefix + "skelm\n");
    EXPECT_EQ(output_of({"RVIEW"}), brief + "old.c      9    7           COMP " + values);
    EXPECT_EQ(output_of({"fview"}),
              full + "VRF_SKELM             srv.c      42    1234  03/09/101 0     1    17   "
                     "abc      c01f00   7       skelm\n");
    EXPECT_EQ(output_of({"frview"}),
              full +
                  "COMP                  old.c      9    1234  03/09/101 fe    1    17   "
                  "abc      c01f00   7       " +
                  values);
}

TEST_F(View, TodaysRecordsShowTheTimeOfDay)
{
    const std::time_t now = std::time(nullptr);
    trace_record record = server.record("");
    record.time = now;
    server.write({record});
    char clock[16];
    std::strftime(clock, sizeof clock, " %H:%M:%S ", std::localtime(&now));
    const int day = std::localtime(&now)->tm_yday;

    const std::string output = output_of({"fview"});
    const std::time_t after = std::time(nullptr);
    if (std::localtime(&after)->tm_yday != day)
        GTEST_SKIP() << "midnight came between";
    EXPECT_THAT(output, testing::HasSubstr(clock));
}

TEST_F(View, MessageFormats)
{
    const shm_addr text = server.store("text");
    const uint32_t one_and_a_half = 0x3FF80000, minus_two = -2;
    struct {
        std::string format;
        std::vector<uint32_t> arguments;
        std::string message;
    } const cases[] = {
        {R"(\\\a\b\f\n\t\v\q\%d\r.)", {}, "\\\a\b\f\n\t\vq%d\r."},
        {"%d %i %x %X %o %c %p 100%%",
         {minus_two, 3, 255, 255, 8, 'z', 0xC0DE},
         "-2 3 ff ff 10 z c0de 100%"},
        {"%lx %5d %d %n", {16, 17}, "16x %5d 17 %n"},
        {"%f %g %G %s",
         {0, one_and_a_half, 0, one_and_a_half, 0, 0xBFF80000, text},
         "1.500000 1.5 -1.5 text"},
        {"%e %E", {0, one_and_a_half, 0, one_and_a_half}, "1.500000e+00 1.500000E+00"},
        {"%d%d%d%d%d%d%d%d%d %f %d %d", {}, "000000000 **FMTERR** 0 **FMTERR**"},
        {"ends with %", {}, "ends with %"},
        {"ends with \\", {}, "ends with \\"},
        {"<%s>", {server.store(std::string(5000, 'x'))}, "<" + std::string(4094, 'x')},
    };
    std::string expected = short_header;
    for (const auto &c : cases) {
        server.write({server.record(c.format, c.arguments)});
        expected += short_prefix + c.message + "\n";
    }
    EXPECT_EQ(output_of({"view"}), expected);
}

TEST_F(View, MemoryDumpsComeBeforeTheirLine)
{
    const shm_addr bytes = server.store("\x01\x80"
                                        "AAAAAAAAAAAAAAB");
    server.write({server.record("before%rafter %d", {bytes, 17, 5})});
    char dump[128];
    std::snprintf(dump, sizeof dump,
                  "\n%8x:  1 ffffff80 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n%8x: 42", bytes,
                  bytes + 16);
    EXPECT_EQ(output_of({"view"}), short_header + "before" + dump + short_prefix + "after 5\n");
}

TEST_F(View, AddressesOfOldRecordsAreNotFollowed)
{
    server.buffer().stamp = 0x80000000; // the comparison is unsigned
    trace_record old = server.record("word %s %r %d", {9});
    old.stamp = 5;
    server.write({old});
    EXPECT_EQ(output_of({"view"}), short_header + short_prefix + "word **FMTERR** **FMTERR** 9\n");
}

TEST_F(View, RecordsThatLeadOutsideTheSegmentsAreSkipped)
{
    const shm_addr last_byte = mt_shm_global->end_address - 1, program = 0x400000;
    *shm_at<char>(last_byte) = 'x';
    std::vector<trace_record> bad = {
        server.record("%s", {0}),
        server.record("%s", {program}),
        server.record("%s", {last_byte}),
        server.record("%r", {last_byte, 2}),
        server.record("%r%r", {last_byte, 1, last_byte, UINT32_MAX}),
    };
    bad.emplace_back(server.record("")).file = 0xFFFFFFFF;
    bad.emplace_back(server.record("")).format = 0;
    bad.emplace_back(server.record("", {program})).component = 18;
    server.write(bad);
    server.write_numbered(1);

    std::string expected = short_header;
    for (size_t i = 0; i < bad.size(); i++)
        expected += error_line;
    EXPECT_EQ(output_of({"rview"}), expected + numbered(0, 0));
}

TEST_F(View, EveryLayoutPrintsWhatPrintfWould)
{
    const uint32_t count = 600;
    server.resize_buffer(count + 22); // not wrapped, and the writer clear of the margin
    const std::vector<trace_record> records = test::mixed_records(server, count);
    server.write(records);
    const std::string path = site.dir / "reference";
    for (const auto &[word, plain, full] : {std::tuple{"view", true, false},
                                            {"fview", true, true},
                                            {"rview", false, false},
                                            {"frview", false, true}}) {
        std::FILE *file = std::fopen(path.c_str(), "w"); // CR LF, as standard output has them
        test::reference_view(file, records, server.buffer().stamp, plain, full);
        std::fclose(file);
        test::Process view(test::built_command("vortle.exe", {word}));
        EXPECT_EQ(view.wait().status, 0);
        EXPECT_TRUE(view.raw_out() == test::read_file(path)) << word; // too long to print
    }
}

// A dump goes out as it is formed, so the memory in use does not grow with it.
TEST(ViewMemory, LongMemoryDumpsNeedNoMoreMemory)
{
    const test::Installation site;
    const uint32_t length = 0x400000;
    test::SimulatedServer server({test::SimulatedServer::default_segment_size, 2 * length});
    const shm_addr bytes = server.store(std::string(length, 'A'));
    server.write({server.record("%r%r%r%s", {bytes, length, bytes, length, bytes, length, bytes})});

    test::Process view(test::built_command("vortle.exe", {"view"}));
    // Wine forgets a process's counters when it ends, so they are sampled while it runs.
    size_t peak = 0;
    while (WaitForSingleObject(view.handle(), 2) == WAIT_TIMEOUT) {
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(view.handle(), &memory, sizeof memory))
            peak = std::max<size_t>(peak, memory.PeakWorkingSetSize);
    }
    const test::RunResult result = view.wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const size_t dump_lines = 3 * length / 16, dumped = dump_lines * 10 + 3 * length * 3;
    EXPECT_EQ(result.out.size(), short_header.size() + dumped + short_prefix.size() + 4095 + 1);
    // The output is 30 times the bytes; kept whole, it would need that much memory and more.
    EXPECT_GT(peak, 0u);
    EXPECT_LT(peak, 2 * length + (16u << 20));
}

// `vortle -t view`, with all that it should have printed so far.
struct Follower {
    void expect(const std::string &lines)
    {
        expected += lines;
        test::eventually([&] { return process.out().size() >= expected.size(); });
        ASSERT_EQ(process.out(), expected);
    }

    // Lets it make a few rounds, in which it must print nothing.
    void expect_quiet()
    {
        Sleep(500);
        expect("");
    }

    uint64_t processor_ms() const
    {
        uint64_t times[4];
        auto *fields = reinterpret_cast<FILETIME *>(times);
        GetProcessTimes(process.handle(), &fields[0], &fields[1], &fields[2], &fields[3]);
        return (times[2] + times[3]) / 10000;
    }

    test::Process process{test::built_command("vortle.exe", {"-t", "view"})};
    std::string expected = short_header;
};

TEST(Tail, FollowsTheServerUntilItExits)
{
    const test::Installation site;
    test::ServerProcess server;
    Follower follower;
    follower.expect("");

    server.command("write 3");
    follower.expect(numbered(0, 2));
    server.command("write 67");
    follower.expect(numbered(3, 69));
    server.command("write 50"); // wraps
    follower.expect(numbered(70, 119));
    server.command("write 90"); // comes within the margin of the reader
    follower.expect(numbered(120, 120) + skip_line + numbered(131, 209));

    server.command("replace 200");
    server.command("write 2");
    follower.expect(numbered(210, 211));
    server.command("write 60");
    follower.expect(numbered(212, 271));
    server.command("resize 50");
    server.command("write 4");
    follower.expect(numbered(272, 275));

    server.exit();
    follower.expect("The server process " + std::to_string(server.main_thread_id()) +
                    " is gone!\n");
    EXPECT_EQ(follower.process.wait().status, 0);
}

TEST_F(View, TailStartsOverWhenTheBufferIsEmptied)
{
    server.write_numbered(150);
    Follower follower;
    follower.expect(numbered(71, 149));
    output_of({"empty"}); // the old records stay in their slots
    follower.expect_quiet();
    server.write_numbered(2);
    follower.expect(numbered(150, 151));
}

TEST_F(View, TailWaitsOutEmptySlotsAndADamagedBuffer)
{
    server.move(1, 0);
    Follower follower;
    follower.expect("");
    follower.expect_quiet();
    *shm_at<trace_record>(server.buffer().records) = server.record("record 0");
    follower.expect(numbered(0, 0));

    control.buffer = 0x400000;
    follower.expect(error_line);
    follower.expect_quiet();
    server.replace_buffer(100);
    server.write_numbered(1);
    follower.expect(numbered(0, 0));
}

TEST_F(View, IdleTailProbesOnlyEveryTenMilliseconds)
{
    Follower follower;
    follower.expect("");
    const auto take_probes = [] {
        int count = 0;
        for (MSG message; PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_REMOVE);)
            count++;
        return count;
    };
    take_probes();
    const DWORD start = GetTickCount();
    const uint64_t used_before = follower.processor_ms();
    Sleep(1000);
    const int probes = take_probes();
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GT(probes, 0);
    EXPECT_LT(probes, static_cast<int>(elapsed / 10 + 20));
    EXPECT_LT(follower.processor_ms() - used_before, elapsed / 2);
}

} // namespace
