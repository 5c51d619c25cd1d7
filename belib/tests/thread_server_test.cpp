// User-level threads on the simulated server's virtual processors, end to end: the threads run in a
// simserver.exe with two VPs in class 0, and a dump taken while they wait is read back.
#include "testsupport/simserver/thread_walk.h"
#include "vortle/tests/vortle_fixture.h"

#include <gmock/gmock.h>

#include <chrono>

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

namespace
{

struct ThreadServer : testing::Test {
    template <typename Action> double seconds_of(Action action)
    {
        const auto start = std::chrono::steady_clock::now();
        action();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    test::Installation site;
    test::ServerProcess server{{"--vps", "2"}};
};

TEST_F(ThreadServer, ThreadsShareMutexesConditionsAndVpsAndAreFreedWhenTheyEnd)
{
    const std::string used = server.ask("used");
    EXPECT_EQ(server.ask("workers 8 1000"), "8000");
    EXPECT_EQ(server.ask("pingpong 10000"), "10000");
    // Each VP raised and handled an access violation on a thread's stack, and a C++ exception.
    EXPECT_EQ(server.ask("exceptions"), "4");
    // Exception frames follow their threads between VPs and classes; uncaught throws return.
    EXPECT_EQ(server.ask("frames 4"), "4 4 4");
    EXPECT_EQ(server.ask("used"), used);
    // VP 2 sleeps on its port until a thread is made ready for it.
    EXPECT_GT(std::stoi(server.ask("wakes 2")), 0);
}

TEST_F(ThreadServer, TimedSleepersAndDedicatedVpsWaitTheirTurn)
{
    const std::string used = server.ask("used");
    // Deadlines are whole seconds of the server's clock: a sleep of 2 lasts more than 1.
    const double slept = seconds_of([&] { EXPECT_EQ(server.ask("sleep 2"), ""); });
    EXPECT_GE(slept, 1.0);
    // Two VPs, both owned at once; the third thread waited for a release, then slept its own
    // second.
    std::string reply;
    const double dedicated = seconds_of([&] { reply = server.ask("dedicated 3"); });
    EXPECT_EQ(reply, "2 2 0");
    EXPECT_GE(dedicated, 1.0);
    EXPECT_EQ(server.ask("used"), used);
}

// The answers come from the VPs themselves: idle ones are woken, and each enters the segment in its
// own list. A wait for a missing answer would outlast the reply's time-out.
TEST_F(ThreadServer, ASegmentAddedByAPoolsGrowthIsAnnouncedToEveryVp)
{
    server.ask("used"); // the VPs start: two of class 0, one of class 1, two dedicated
    server.ask("pool grown 2");
    const std::string block = server.ask("alloc grown 0x100000 5"); // more than any segment holds
    ASSERT_NE(block, "0x0");
    EXPECT_EQ(server.ask("known " + block), "5");

    // From a thread on VP 1, which is not told: the others answer; a segment notice without a
    // segment being added is an error that every VP reports.
    EXPECT_EQ(server.ask("notify 2 7"), "0");
    EXPECT_EQ(server.ask("notify 1 0"), "-1");
    server.exit();
    EXPECT_THAT(server.err(), HasSubstr("errors occurred during mt_notifyvp"));
    EXPECT_THAT(server.err(), Not(HasSubstr("timed out")));
}

TEST_F(ThreadServer, ADumpShowsWaitingThreadsWithTheirStates)
{
    const std::string path = site.dir / "dump";
    server.command("hold");
    const shm_addr control_block = std::stoul(server.ask("mcb"));
    server.command("dump " + path);
    server.command("release");
    server.exit();

    EXPECT_THAT(output_of({"info", path}), ContainsRegex("vortle size"));
    const auto threads =
        test::walk_threads(test::dump_memory(test::read_file(path)), control_block);
    std::vector<std::pair<std::string, int32_t>> seen;
    for (const test::ThreadSeen &thread : threads) {
        seen.emplace_back(thread.name, thread.state);
        EXPECT_EQ(thread.vp_id, 1) << thread.name; // placed on the first VP of class 0
    }
    EXPECT_THAT(seen, UnorderedElementsAre(std::pair<std::string, int32_t>{"sleeper", 7},
                                           std::pair<std::string, int32_t>{"blocked", 2},
                                           std::pair<std::string, int32_t>{"waiter", 4}));
}

} // namespace
