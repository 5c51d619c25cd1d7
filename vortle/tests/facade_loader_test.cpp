#include "vortle/tests/dump_fixture.h"
#include "vortle/vortle.h"

#include <thread>

namespace
{

constexpr int32_t key(int number)
{
    return FACADE_FIRST_KEY + number;
}

std::string hints(int number)
{
    const std::string command = "Use \"mvstat -S " + std::to_string(number);
    return command + " [options...]\" to read your segments.\n" + command +
           " -g dsg\" to delete your segments.\n";
}

const std::string loading = "Loading data into shared memory...\n";

struct Facade : DumpFile {
    ~Facade() override
    {
        std::freopen("NUL", "r", stdin);
        for (int number = 0; number < FACADE_KEYS; number++)
            nt_shmctl(key(number), NT_IPC_RMID, nullptr);
    }

    test::RunResult load(const std::string &input, int root_number)
    {
        std::freopen("NUL", "r", stdin);
        test::write_file(path, input);
        std::freopen(path.c_str(), "r", stdin);
        tls_block.nt_errno = 0;
        test::RunResult result;
        testing::internal::CaptureStderr();
        result.out = printed_by([&] { result.status = facade_load_stdin(key(root_number)); });
        result.err = testing::internal::GetCapturedStderr();
        return result;
    }

    static kernel_handle open(int number)
    {
        const std::string name = "T" + std::to_string(key(number));
        return kernel_handle(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    }

    // A facade segment's first bytes, found by name as a status tool would.
    static std::string contents(int number, size_t length)
    {
        const void *view = MapViewOfFile(open(number).get(), FILE_MAP_READ, 0, 0, length);
        const std::string bytes = view ? std::string(static_cast<const char *>(view), length) : "";
        UnmapViewOfFile(view);
        return bytes;
    }

    static int keys_in_use()
    {
        int count = 0;
        for (int number = 0; number < FACADE_KEYS; number++)
            count += static_cast<bool>(open(number));
        return count;
    }
};

TEST_F(Facade, VortleHasNoValidKeyToGive)
{
    // Standard input stays open, so reading it would never end.
    test::Process process(test::built_command("vortle.exe", {"view", "stdin"}));
    ASSERT_EQ(WaitForSingleObject(process.handle(), 60000), WAIT_OBJECT_0);
    const test::RunResult result = process.wait();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "ERROR: Invalid key(87368192).  Must be > 0 and < 256.\n");
}

TEST_F(Facade, LoadsEverySegmentBehindADirectory)
{
    dump.replace(segment_size - 4, 3, "\r\n\x1A"); // a text stream would mangle these
    const test::RunResult result = load(dump, 5);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, loading + hints(5));

    const int32_t directory[] = {0xFACADE, 2,          2,        key(5),     0,
                                 key(255), 0x0C000000, key(254), 0x0C040000, 0};
    EXPECT_EQ(contents(5, sizeof directory),
              std::string(reinterpret_cast<const char *>(directory), sizeof directory));
    EXPECT_TRUE(contents(255, segment_size) + contents(254, segment_size) == dump);
    EXPECT_EQ(keys_in_use(), 3);
}

TEST_F(Facade, KeysInUseAreLeftAlone)
{
    for (const int number : {0, 5, 255})
        nt_shm_create(key(number), 1);
    EXPECT_EQ(load(dump, 5).out,
              loading + "WARNING: Key 5 in use.  Choosing another one...\n" + hints(1));
    EXPECT_TRUE(contents(254, segment_size) + contents(253, segment_size) == dump);
    EXPECT_EQ(contents(0, 1) + contents(5, 1) + contents(255, 1), std::string(3, '\0'));

    for (int number = 0; number < 251; number++) // two are left, and it takes three
        nt_shm_create(key(number), 1);
    EXPECT_EQ(load(dump, 5).err, "ERROR: Out of facade segments.\n");
}

TEST_F(Facade, AFailedLoadRemovesWhatItCreated)
{
    std::string no_segments = dump, bad_second = dump;
    global(no_segments).segment_count = 0;
    segment(bad_second, 1).size = 10;
    const std::pair<std::string, std::string> cases[] = {
        {dump.substr(0, 595), "Error reading first segment_t from stdin. errno=0"},
        {std::string(1000, 'x'), "Not a shared memory dump file."},
        {no_segments, "Not a shared memory dump file."},
        {dump.substr(0, 700), "Error reading overhead(2) from stdin. errno=0"},
        {dump.substr(0, 9000), "Error reading first Morvel segment from stdin. errno=0"},
        {dump.substr(0, segment_size + 5), "Error reading segment_t from stdin. errno=0"},
        {bad_second, "Error reading segment_t from stdin. errno=0"},
        {dump.substr(0, dump.size() - 1), "Error reading Morvel segment 2 from stdin. errno=0"},
    };
    for (const auto &[input, message] : cases) {
        const test::RunResult result = load(input, 5);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ERROR: " + message + "\n");
        EXPECT_EQ(keys_in_use(), 0) << message;
    }
}

TEST_F(Facade, WaitsForResourcesForALaterSegment)
{
    test::SimulatedServer({0x40000, 0x80000}).dump(path);
    nt_shm_max_size = 0x40000;
    std::thread user([] {
        test::eventually([] { return contents(255, 1) == "\xB7"; });
        Sleep(1500);
        nt_shm_max_size = UINT32_MAX;
    });
    const test::RunResult result = load(test::read_file(path), 0);
    user.join();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "ERROR: Error 22 from shmget.\n");
    EXPECT_THAT(result.out,
                testing::ContainsRegex(
                    "\nInterrupting mvstat will leave 1 out of 2 Morvel segments loaded.\n"
                    "Or you can attempt to free resources while mvstat retries the shmget\n"
                    "every second:\n\\.+\nUse "));
}

using FacadeDeathTest = Facade;

TEST_F(FacadeDeathTest, ASignalWarnsAndEnds)
{
    const auto interrupt = [&] {
        load(dump, 7);
        _dup2(_fileno(stderr), _fileno(stdout));
        nt_ctrl_handler(CTRL_C_EVENT);
    };
    EXPECT_EXIT(interrupt(), testing::ExitedWithCode(1),
                "WARNING: Not all segments were loaded.\nUse \"mvstat -S 7 ");
}

} // namespace
