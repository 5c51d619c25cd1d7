// The pools in a simulated server process, as vortle.exe sees them: their trace records, and a dump
// taken after a repair.
#include "testsupport/simserver/pool_walk.h"
#include "vortle/tests/vortle_fixture.h"

#include <gmock/gmock.h>

using testing::ContainsRegex;
using testing::IsEmpty;

namespace
{

// Base 16 accepts the reply with or without a 0x prefix; a reply that does not start with a
// hexadecimal number throws and fails the test.
uint32_t address(const std::string &reply)
{
    return std::stoul(reply, nullptr, 16);
}

TEST(PoolTrace, ViewShowsTheCallsOfThePools)
{
    const test::Installation site;
    test::ServerProcess server;
    output_of({"on"});
    output_of({"heavy", "-c", "VRF_SHMEM", "-f", "VRF_CALL"});
    server.ask("pool tests 2");
    const std::string data = server.ask("alloc tests 100 5");
    server.command("free tests " + data);
    const std::string view = output_of({"view"});
    EXPECT_THAT(view, ContainsRegex("mtshpool +531 .*mt_shm_malloc\\(\\) pool:\\w+ tests ptr:\\w+ "
                                    "size:100 id:5\n"));
    EXPECT_THAT(view,
                ContainsRegex("mtshpool +1181 .*mt_shm_free\\(\\) pool:\\w+ tests ptr:\\w+\n"));

    // Switching tracing off leaves the recorded entries readable. The view is taken after that, so
    // an allocation that still left a record would make the second view differ.
    output_of({"off"});
    const std::string before = output_of({"view"});
    server.ask("alloc tests 100 5");
    EXPECT_EQ(output_of({"view"}), before);
}

TEST(PoolTrace, ADumpAfterARepairLoadsAndItsPoolWalks)
{
    const test::Installation site;
    const std::string path = site.dir / "dump";
    // Declared outside the block because the server ends with it, while the dump is read
    // afterwards using these addresses.
    uint32_t pool, damaged;
    {
        test::ServerProcess server;
        pool = address(server.ask("pool tests 2"));
        std::vector<uint32_t> blocks;
        for (const char *size : {"40", "200", "64", "1000", "16"})
            blocks.push_back(address(server.ask("alloc tests " + std::string(size) + " 3")));
        server.command("free tests " + std::to_string(blocks[1]));
        // The block header takes the 24 bytes in front of the data, so the block of 1,000 bytes
        // occupies 1,024 in all. The word at offset 16 of that header is overwritten next.
        damaged = blocks[3] - 24;
        server.command("poke " + std::to_string(damaged + 16) + " 12345"); // its check
        // Freeing the block makes the pool meet the bad header and repair itself, which the server
        // reports on its error output.
        server.command("free tests " + std::to_string(blocks[3]));
        EXPECT_THAT(server.err(), ContainsRegex("Pool repaired"));
        // The repaired pool must still serve an allocation and go through a check before its state
        // is dumped.
        server.ask("alloc tests 30 4");
        server.command("check tests");
        server.command("dump " + path);
        server.exit();
    }
    EXPECT_THAT(output_of({"info", path}), ContainsRegex("vortle size"));
    EXPECT_EQ(vortle({"view", path}).status, 0);

    // The pool is walked in the dump's memory at the address it had in the server, which has
    // already exited.
    const test::PoolWalk walk = test::walk_pool(test::dump_memory(test::read_file(path)), pool);
    EXPECT_THAT(walk.faults, IsEmpty());
    EXPECT_FALSE(walk.holds(damaged));
    EXPECT_GE(walk.free_ring.size(), 1u);
    // A repair does not trust the damaged header's size: its 1,024 bytes stay counted as used.
    EXPECT_EQ(walk.used_bytes, walk.sum(false) + 1024);
    // Free bytes must match exactly: the block lost to the repair is not counted here, only among
    // the used ones.
    EXPECT_EQ(walk.free_bytes, walk.sum(true));
}

} // namespace
