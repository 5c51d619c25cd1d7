// vortle.exe's command line, its attach, and the commands on a live control area.
#include "vortle/tests/vortle_fixture.h"

#include <cstring>
#include <set>

namespace
{

// The two adjoining raw strings form one text: the first ends without a newline and the second
// starts with one.
const std::string usage = R"(usage: vortle {on|off|empty}
usage: vortle [-t] {view|fview|info} [shfile]
             where shfile is a dumpfile of shared mem
             use -t to tail output as it is generated
       vortle [-t] {rview|frview} [shfile]
             view in skelm compatible format
       vortle size rrr
             where rrr is the desired # of records
       vortle session [ggg.lll]
             where ggg is cosrvr part, lll is id )"
                          R"(
             missing ggg.lll deactivates filter
       vortle level [-c comp list] [-f feat list]
             where level is off, lite, med, or heavy
       vortle -V
             print version number and exit
)";
const std::string not_found = "vortle: server simulated not found\n";

using Commands = LiveServer;
using Words = std::vector<std::string>;

TEST(CommandLine, UsageAndBannerNeedNoServer)
{
    const test::Installation site;
    expect_error({}, 1, usage);
    EXPECT_EQ(output_of({"-V"}), "Delvanta Pellum Version 7.30.T    \n");
}

TEST(ServerAttach, AnUnreachableServerIsReportedWithStatusZero)
{
    const test::Installation site;
    // The unknown word never gets to the usage text, because the failed attach ends the program
    // first, with status 0.
    expect_error({"nonsense"}, 0, not_found); // no information file yet
    {
        const test::SimulatedServer server;
        const std::string path = test::infos_file_path(), intact = test::read_file(path);
        const int32_t key = mt_shm_global->base_key;
        // Two ways to the same message: a key 9 above the real one, and a file one byte short,
        // whose last record is then read incompletely and never compared.
        for (const std::string &contents : {test::infos_file(key + 9, SERVER_DEFAULT_ADDRESS),
                                            intact.substr(0, intact.size() - 1)}) {
            test::write_file(path, contents);
            expect_error({"on"}, 0, not_found);
        }
        // The key is right here and only the address is taken, so the error number of the failed
        // attach comes through as the code instead of "not found".
        test::write_file(path, test::infos_file(key, 0x400000)); // where the program is
        expect_error({"on"}, 0, "vortle: couldn't attach to shmem, code = 12\n");
        test::write_file(path, intact);

        // An unset directory and one of 5000 characters both make infos_path return -1, which ends
        // in the same message as a missing file.
        const std::string too_long(5000, 'd');
        for (const char *product_dir : {static_cast<const char *>(nullptr), too_long.c_str()}) {
            const test::ScopedEnv changed("DUDODAZAVUD", product_dir);
            expect_error({"on"}, 0, not_found);
        }
        // The attach asks for a state of at least 1, so 0 gives code 156 although the memory is
        // there. The switch must stay off, as the command never ran.
        server.root().server_state = 0;
        expect_error({"on"}, 0, "vortle: couldn't attach to shmem, code = 156\n");
        EXPECT_EQ(server.control().on, 0u);
    }
    expect_error({"on"}, 0, not_found); // stopped
}

TEST_F(Commands, NeedAWorkingTraceFacility)
{
    const std::string unavailable = "Unavailable: server memory allocation error\n";
    control.allocation_error = 1;
    expect_error({"info"}, 1, unavailable);
    control.allocation_error = 0;
    // Zero is no address at all. The other lies inside the server's memory, but with only 100
    // bytes left the control area does not fit, so server_object returns null for it too.
    for (const shm_addr address : {0u, mt_shm_global->end_address - 100}) {
        shm_at<server_trace_record>(server.root().trace_record)->trace_control = address;
        expect_error({"info"}, 1, unavailable);
    }
}

TEST_F(Commands, SwitchTracingWithoutTouchingLevels)
{
    control.levels[3][4] = 2;
    // "on" tolerates a further word, while "off" switches tracing only when it stands alone: with
    // more words it is taken as a level.
    output_of({"ON", "ignored"});
    EXPECT_EQ(control.on, 1u);
    output_of({"off"});
    EXPECT_EQ(control.on, 0u);
    EXPECT_EQ(control.levels[3][4], 2u);
}

TEST_F(Commands, LevelsChangeOnlyTheLowBitsOfTheChosenCells)
{
    struct {
        Words command;
        uint32_t level;
        // A cell is chosen only when both its row and its column are. The last case names two
        // components and one feature, so it changes 2 cells; its second -c adds to the first.
        std::set<int> components, features; // empty for all
    } const cases[] = {
        {{"lite"}, 1, {}, {}},
        {{"off", "-c", "VRF_SQL"}, 0, {55}, {}},
        {{"MED", "-f", "VRF_ARGS", "VRF_RSAMCALL"}, 2, {}, {15, 32}},
        {{"heavy", "-c", "VRF_SQL", "-f", "VRF_CALL", "-c", "VRF_ASF"}, 3, {55, 21}, {3}},
    };
    // Tracing starts switched on so that the check after the loop shows that no level command,
    // "off" with a component included, touches the switch.
    control.on = 1;
    for (const auto &c : cases) {
        // The whole low hex digit is replaced and the rest kept: with heavy, 0xABCDEF1C becomes
        // 0xABCDEF13, so the old bits of the C must not survive.
        std::fill_n(&control.levels[0][0], TRACE_COMPONENTS * TRACE_FEATURES, 0xABCDEF1C);
        output_of(c.command);
        for (int row = 0; row < TRACE_COMPONENTS; row++) {
            for (int column = 0; column < TRACE_FEATURES; column++) {
                const bool chosen = (c.components.empty() || c.components.contains(row)) &&
                                    (c.features.empty() || c.features.contains(column));
                ASSERT_EQ(control.levels[row][column], chosen ? 0xABCDEF10 | c.level : 0xABCDEF1C)
                    << c.command[0] << " " << row << " " << column;
            }
        }
    }
    EXPECT_EQ(control.on, 1u);
}

TEST_F(Commands, SessionAndSize)
{
    // Numbers are read up to the first character that does not belong to them, so "10x" gives 10.
    // The current size stays 100 until the next trace event, which is why info shows two sizes.
    output_of({"session", "12"});
    output_of({"size", "10x"});
    EXPECT_EQ(control.session_id, 12u);
    EXPECT_EQ(control.session_filter, 1u);
    EXPECT_EQ(control.next_size, 10);
    EXPECT_EQ(output_of({"info"}), "vortle current size               : 100\n"
                                   "vortle size after next trace event: 10\n"
                                   "vortle session 12\n"
                                   "vortle off\n");
    output_of({"SESSION"});
    EXPECT_EQ(control.session_filter, 0u);
    // An empty argument is not a missing one: it sets the filter to session 0, whereas the bare
    // command before it turned the filter off.
    output_of({"session", ""});
    EXPECT_EQ(control.session_id, 0u);
    EXPECT_EQ(control.session_filter, 1u);
    output_of({"size", " +5"});
    EXPECT_EQ(control.next_size, 5);
}

TEST_F(Commands, InfoPrintsTheCommandsThatRestoreTheLevels)
{
    output_of({"med", "-c", "VRF_SQL", "-f", "VRF_INFO"});
    output_of({"on"});
    // Only the low digit counts as the level: 7 has no name and is printed as a number, and the 0
    // in the next cell gives no line despite its high bits.
    control.levels[1][32] = 0xFFFFFFF7;
    control.levels[2][2] = 0xFFFFFFF0;
    // These cells hold a level, yet info leaves them out, since no component or feature name could
    // restore them.
    control.levels[0][1] = control.levels[56][1] = control.levels[1][33] = 1; // without names
    EXPECT_EQ(output_of({"INFO"}), "vortle size 100\n"
                                   "vortle 7 -c VRF_TEST_C -f VRF_RSAMCALL\n"
                                   "vortle med -c VRF_SQL -f VRF_INFO\n"
                                   "vortle med -c VRF_SQL -f VRF_ARGS\n"
                                   "vortle on\n");
}

TEST_F(Commands, EmptyResetsTheIndexesOfABufferThatExists)
{
    // 130 records are more than the 100 that the buffer holds, so writing has wrapped before the
    // reset.
    server.write_numbered(130);
    output_of({"empty"});
    EXPECT_EQ(server.buffer().head, 0u);
    EXPECT_EQ(server.buffer().tail, 0u);
    // Neither address leads to a buffer: 0 is none, and 0x400000 is where the program itself lies,
    // outside the server's memory.
    for (const shm_addr buffer : {0u, 0x400000u}) {
        control.buffer = buffer;
        output_of({"empty"});
    }
}

TEST_F(Commands, BadArgumentsChangeNothing)
{
    // The name is repeated 42 times after -f. The usage is expected rather than the
    // unknown-feature message, so it is the number of names that is refused.
    Words too_many(2 + 42, "VRF_MEM");
    too_many[0] = "lite";
    too_many[1] = "-f";
    // Names must match in case, and "View" is neither all lower nor all upper case. "-t" counts
    // only before a view word; otherwise it is itself taken as the command, which is unknown.
    const std::pair<Words, std::string> cases[] = {
        {{"med", "-c", "VRF_SQL", "vrf_sql"}, "vortle: unknown component: vrf_sql\n"},
        {{"med", "-f", "VRF_SQL"}, "vortle: unknown feature: VRF_SQL\n"},
        {{"med", "VRF_SQL"}, usage},
        {too_many, usage},
        {{"session", "1.2"}, usage},
        {{"size", "4"}, usage},
        {{"size"}, usage},
        {{"View"}, usage},
        {{"-t", "info"}, usage},
        {{"-t", "on"}, usage},
    };
    // The whole area is compared afterwards. In the first case a valid component precedes the
    // unknown one, so a command that applied names as it read them would be caught.
    const trace_control_area before = control;
    for (const auto &[command, message] : cases)
        expect_error(command, 1, message);
    EXPECT_EQ(std::memcmp(&control, &before, sizeof before), 0);
}

TEST_F(Commands, OnlyAdministratorsWrite)
{
    site.registry.set_administrator(false);
    server.write_numbered(3);
    // Copied after the records are written, so that only a change made by the refused commands can
    // show up in the comparison.
    const trace_control_area before = control;
    for (const Words &command : std::vector<Words>{
             {"on"}, {"off"}, {"heavy"}, {"empty"}, {"session"}, {"session", "1"}, {"size", "9"}})
        expect_error(command, 1, "vortle: incorrect permissions\n");
    EXPECT_EQ(std::memcmp(&control, &before, sizeof before), 0);
    // Viewing only reads, so the same account still gets all three records.
    EXPECT_EQ(output_of({"view"}), short_header + numbered(0, 2));
}

} // namespace
