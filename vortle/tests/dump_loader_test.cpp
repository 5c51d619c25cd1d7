#include "testsupport/mutator.h"
#include "vortle/tests/dump_fixture.h"
#include "vortle/vortle.h"

#include <thread>

namespace
{

constexpr shm_addr base = SERVER_DEFAULT_ADDRESS;

bool nothing_loaded()
{
    return nt_shm_view_size(shm_at(base)) == 0 && mt_shm_extent(base) == 0;
}

TEST(Dump, ShowsWhatTheLiveServerShowed)
{
    const test::Installation site;
    const std::string path = site.dir / "dump";
    struct {
        std::vector<uint32_t> segments;
        uint32_t records;
        std::vector<std::string> commands;
    } const cases[] = {
        {{0x40000, 0x40000}, 159, {"view", "fview", "rview", "frview", "info"}},
        {{0x100000}, 5, {"view"}},
        {{0x180000}, 5, {"view"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> live;
        {
            test::SimulatedServer server(c.segments);
            server.write_numbered(c.records);
            server.control().levels[55][3] = 2;
            server.dump(path);
            for (const std::string &command : c.commands)
                live.push_back(output_of({command}));
        }
        for (size_t i = 0; i < live.size(); i++) {
            EXPECT_THAT(live[i], testing::ContainsRegex(i < 4 ? "record \\d" : "VRF_SQL"));
            EXPECT_EQ(output_of({c.commands[i], path}), live[i]);
        }
    }
}

TEST_F(DumpFile, AnyUserCanViewItWhileOthersDo)
{
    ASSERT_EQ(rinfile(path.c_str(), 0), 0); // holds the first private keys
    auto &header = *shm_at<trace_buffer_header>(server_trace_control()->buffer);
    header.head = 1;

    site.registry.set_administrator(false);
    EXPECT_EQ(output_of({"view", path}), short_header + numbered(0, 2));
    EXPECT_EQ(header.head, 1u);
    dump_segments_remove();
}

TEST_F(DumpFile, TailEndsWhenTheDumpedServerIsGone)
{
    auto &root = *reinterpret_cast<user_control_block *>(&dump[global(dump).user_control - base]);
    root.main_record = 0;
    test::write_file(path, dump);
    EXPECT_EQ(output_of({"-t", "view", path}),
              short_header + numbered(0, 2) + "The server process 0 is gone!\n");
}

TEST_F(DumpFile, MissingEndOfTheLastSegmentReadsAsZero)
{
    // The strings are the last thing that the server allocated.
    test::write_file(path, dump.substr(0, dump.find("record %d") + 3));
    const std::string line = short_prefix + "rec\n";
    EXPECT_EQ(output_of({"view", path}), short_header + line + line + line);
}

TEST_F(DumpFile, DamageIsRefusedWithAMessage)
{
    const std::string too_short = "Error reading '" + path + "' errno=0\n";
    const std::string malformed = "Error reading '" + path + "' errno=22\n";
    const std::string no_room = "rinfile: shmget/shmat error (cnt 262144) errno=12\n";
    const std::string last_line = "vortle: Can't read shared memory file " + path + "\n";

    const std::pair<void (*)(std::string &), std::string> cases[] = {
        {[](auto &d) { d.resize(595); }, too_short},
        {[](auto &d) { d.resize(segment_size - 1); }, too_short},
        {[](auto &d) { global(d).segment_count = 3; }, too_short},
        {[](auto &d) { global(d).segment_count = 0; }, malformed},
        {[](auto &d) { global(d).segment_count = 32767; }, malformed},
        {[](auto &d) { global(d).min_piece_size = 0; }, malformed},
        {[](auto &d) { global(d).user_control = base + 2 * segment_size - 8; }, malformed},
        {[](auto &d) { segment(d, 0).magic = 0; }, malformed},
        {[](auto &d) { segment(d, 1).magic = 0; }, malformed},
        {[](auto &d) { segment(d, 0).header_length = 100; }, malformed},
        {[](auto &d) { segment(d, 1).size = 0x10000000; }, malformed},
        {[](auto &d) { segment(d, 0).address = 0; }, no_room},
        {[](auto &d) { segment(d, 0).address = 0x400000; }, no_room},
        {[](auto &d) { segment(d, 1).address = base; }, no_room},
        {[](auto &d) { segment(d, 1).address = 0xFFFF0000; }, no_room},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        std::string damaged = dump;
        cases[i].first(damaged);
        test::write_file(path, damaged);
        expect_error({"view", path}, 1, cases[i].second + last_line);
    }
    DeleteFileA(path.c_str());
    expect_error({"info", path}, 1, "Unable to open input file '" + path + "'\n" + last_line);
}

TEST_F(DumpFile, CommandsWorkOnTheCopyAlone)
{
    ASSERT_EQ(rinfile(path.c_str(), 0), 0);
    const char *command[] = {"vortle", "heavy", "-c", "VRF_ASF", "-f", "VRF_MEM"};
    set_trace_levels(TRACE_HEAVY, std::size(command), command);
    EXPECT_EQ(printed_by(show_trace_info),
              "vortle size 100\nvortle heavy -c VRF_ASF -f VRF_MEM\nvortle off\n");
    dump_segments_remove();
    EXPECT_TRUE(nothing_loaded());
    EXPECT_TRUE(test::read_file(path) == dump);
}

TEST_F(DumpFile, PiecesAreHalvedDownToTheMinimum)
{
    nt_shm_max_size = 0x10000;
    ASSERT_EQ(rinfile(path.c_str(), 0), 0);
    EXPECT_EQ(nt_shm_view_size(shm_at(base)), 0x10000u);
    EXPECT_TRUE(std::string_view(shm_at<char>(base), dump.size()) == dump);
    dump_segments_remove();

    nt_shm_max_size = 0xFFFF;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rinfile(path.c_str(), 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "rinfile: shmget/shmat error (cnt 262144) errno=22\n");
}

TEST_F(DumpFile, MutatedDumpsNeitherCrashNorHang)
{
    // Nearly all of a dump is zero; damage only matters near what is not.
    std::vector<size_t> used;
    for (size_t at = 0; at < dump.size(); at++)
        if (dump[at] != '\0' && dump[at] != '\xFF')
            used.push_back(at & ~size_t{3});

    test::Mutator mutator;
    const int rounds = test::fuzz_rounds(300);
    int loaded = 0;
    for (int round = 0; round < rounds; round++) {
        std::string mutated = dump;
        for (size_t edits = 1 + mutator.below(4); edits > 0; edits--) {
            const size_t at = used[mutator.below(used.size())];
            mutator.overwrite(mutated, at, at + 8);
        }
        if (mutator.below(10) == 0)
            mutated.resize(used[mutator.below(used.size())]);
        test::write_file(path, mutated);

        testing::internal::CaptureStderr();
        printed_by([&] {
            if (rinfile(path.c_str(), 0) != 0)
                return;
            loaded++;
            if (server_trace_control()) {
                view_trace(round % 2, round % 3, false);
                show_trace_info();
            }
            dump_segments_remove();
        });
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(nothing_loaded()) << round;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, rounds);
}

TEST(DumpSignals, LeaveAnIgnoredSignalIgnored)
{
    nt_signal(NT_SIGHUP, NT_SIG_IGN);
    nt_signal(NT_SIGTERM, NT_SIG_IGN);
    dump_signals_install();
    EXPECT_EQ(nt_signal(NT_SIGHUP, NT_SIG_DFL), NT_SIG_IGN);
    for (const int signal : {NT_SIGINT, NT_SIGQUIT, NT_SIGTERM})
        EXPECT_EQ(nt_signal(signal, NT_SIG_DFL), dump_signal_remove_exit);
}

using DumpFileDeathTest = DumpFile;

TEST_F(DumpFileDeathTest, CtrlCDuringALoadEndsWithStatusOne)
{
    const auto load_until_interrupted = [&] {
        dump_signals_install();
        std::thread console([] { nt_ctrl_handler(CTRL_C_EVENT); });
        while (rinfile(path.c_str(), 0) == 0)
            dump_segments_remove();
        std::abort();
    };
    EXPECT_EXIT(load_until_interrupted(), testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(nt_shmget(-4096, 0, 0), -1);
}

} // namespace
