// Pools in the shared memory, with this process as the server.
#include "belib/belib.h"
#include "testsupport/simserver/pool_walk.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace
{

// Exercises a shared-memory pool from inside one simulated server process: block sizes, splitting,
// merging, growth, damage repair and debug flags. The fixture builds a fresh server and pool; the
// tests allocate and free through wrappers that gather what the library writes to stderr in one
// log string, which they then search for messages. Many tests first lay out three blocks with
// nothing else free, so that the next allocation or merge has a predictable place. They then
// damage 32-bit words of headers or nodes directly and compare walks of the pool, made by a
// separate walker, with what the library reports.
struct Pools : testing::Test {
    Pools()
    {
        site.copy_product_data();
    }

    // Runs the action with stderr captured and appends the output to log. The result is kept in a
    // variable, so an action without one has to return a dummy such as 0. Calls must not be
    // nested, because GoogleTest allows one stderr capture at a time.
    template <typename Action> auto logged(Action action)
    {
        testing::internal::CaptureStderr();
        const auto result = action();
        log += testing::internal::GetCapturedStderr();
        return result;
    }

    void *alloc(uint32_t size, int32_t id = 7)
    {
        return logged([&] { return mt_shm_malloc(pool, size, id); });
    }
    void release(void *data)
    {
        logged([&] {
            mt_shm_free(pool, data);
            return 0;
        });
    }

    test::PoolWalk walk() const { return test::walk_pool(test::live_memory(), shm_addr_of(pool)); }

    // The lists hold together and the counts are their sums.
    void expect_sound() const
    {
        // One walk serves the comparisons below, so they describe the same state of the pool.
        const test::PoolWalk now = walk();
        EXPECT_THAT(now.faults, IsEmpty());
        EXPECT_EQ(now.free_bytes, now.sum(true));
        EXPECT_EQ(now.used_bytes, now.sum(false));
        for (const shm_addr block : now.free_ring)
            EXPECT_TRUE(now.holds(block));
    }

    // A block for the request between two used neighbours, with nothing else free.
    void surround(uint32_t request)
    {
        // The block size is the request plus 31, rounded down to 8: the 40 bytes asked for here
        // make 71, so a block of 64.
        before = alloc(40);
        middle = alloc(request);
        after = alloc(40);
        // The block above the last one taken is the remaining free space. Asking for its size less
        // 31 makes the rounding give exactly that size, so nothing is left over to split off.
        const uint32_t rest = shm_at<mt_block_header>(BL_HEADER(after)->bl_next)->size;
        alloc(rest - 31);
        // A fatal assertion in a helper leaves just the helper; the calling test goes on.
        ASSERT_THAT(walk().free_ring, IsEmpty());
    }

    // Gives write access to the 32-bit word at an index, even through a const pointer, so that
    // tests can damage headers and nodes. Index 4 is byte offset 16, which holds the check in a
    // block header.
    static uint32_t &word(const void *at, int index)
    {
        return const_cast<uint32_t *>(static_cast<const uint32_t *>(at))[index];
    }
    // Allocates up to 200 small blocks without freeing them and tells whether one reaches the
    // 24-byte header of the given block. It stops early when the pool gives no more memory. The
    // calls bypass logged, so their messages do not enter log.
    bool allocation_touches(const void *data) const
    {
        for (int i = 0; i < 200; i++) {
            auto *fresh = static_cast<char *>(mt_shm_malloc(pool, 40, 9));
            if (!fresh)
                return false;
            // The new block begins 24 bytes before its data. A block that starts right behind the
            // old header counts as touching it too.
            const auto *header = reinterpret_cast<const char *>(BL_HEADER(data));
            if (fresh - 24 <= header + 24 && header < fresh + 40)
                return true;
        }
        return false;
    }

    // The order of these members matters: they are initialized from top to bottom, and pool is
    // made by server.
    test::Installation site;
    test::SimulatedServer server;
    mt_pool *pool = server.make_pool("tests", MT_SEG_VIRTUAL);
    void *before = nullptr, *middle = nullptr, *after = nullptr;
    std::string log;
};

// The size is the request plus 31, rounded down to 8, and at least 40. A request of 17 gives 48,
// and 100 gives 131 and so 128; 1 gives 32, which is raised to 40.
TEST_F(Pools, RequestsTakeBlocksOfTheRuledSize)
{
    for (const auto &[request, block] :
         {std::pair{1u, 40u}, {12u, 40u}, {13u, 40u}, {17u, 48u}, {100u, 128u}, {4096u, 4120u}}) {
        void *data = alloc(request, 42);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(shm_addr_of(data) % 8, 0u);
        EXPECT_EQ(BL_HEADER(data)->size, block) << request;
        EXPECT_EQ(BL_HEADER(data)->bl_id, 42);
    }
    expect_sound();
    EXPECT_EQ(log, "");
}

// Works on both sides of the limit with one 200-byte block: 160 bytes to spare are split off, 32
// are not.
TEST_F(Pools, AFreeBlockIsSplitOnlyForMoreThan36BytesToSpare)
{
    surround(169); // a 200-byte block
    release(middle);
    // The neighbours are in use, so the freed block stays a block of its own and is the whole
    // ring.
    ASSERT_EQ(walk().free_ring, std::vector{shm_addr_of(BL_HEADER(middle))});

    void *small = alloc(1); // a 40-byte block
    EXPECT_EQ(small, middle);
    EXPECT_EQ(BL_HEADER(small)->size, 40u);
    const auto *rest = shm_at<mt_block_header>(BL_HEADER(small)->bl_next);
    EXPECT_EQ(rest->size, 160u);
    EXPECT_EQ(rest->bl_id, BL_ID_FREE);
    expect_sound();

    release(small); // merged with the rest again
    EXPECT_EQ(BL_HEADER(middle)->size, 200u);
    void *whole = alloc(137); // takes 168: 32 left over is kept in the block
    EXPECT_EQ(whole, middle);
    EXPECT_EQ(BL_HEADER(whole)->size, 200u);
    EXPECT_THAT(walk().free_ring, IsEmpty());
    expect_sound();
    EXPECT_EQ(log, "");
}

// The outer two are freed first, so that the last release finds a free block on both sides. Three
// blocks become one, hence two fewer in the walk, and the lowest header survives with the sum of
// the sizes.
TEST_F(Pools, FreedBlocksMergeWithBothNeighbours)
{
    surround(169);
    const test::PoolWalk full = walk();
    release(before);
    release(after);
    release(middle); // absorbs the block above and goes into the one below
    const test::PoolWalk merged = walk();
    EXPECT_EQ(merged.blocks.size(), full.blocks.size() - 2);
    EXPECT_EQ(merged.free_ring, std::vector{shm_addr_of(BL_HEADER(before))});
    EXPECT_EQ(BL_HEADER(before)->size, 64u + 200 + 64);
    expect_sound();
}

// The second release must be recognized from the block itself; equal walks before and after show
// that neither the lists nor the byte counts moved.
TEST_F(Pools, FreeingTwiceReportsAndChangesNothing)
{
    surround(169);
    release(middle);
    const test::PoolWalk once = walk();
    release(middle);
    EXPECT_EQ(walk(), once);
    EXPECT_THAT(log, HasSubstr("Memory pointer (0x"));
    EXPECT_THAT(log, HasSubstr(") freed twice) in mt_shm_free"));
}

// Asks for more than the pool's segment can give, so that the pool has to grow, and recomputes the
// size it should grow by.
TEST_F(Pools, GrowthAddsASegmentOfTheRuledSize)
{
    const int16_t segments = mt_shm_global->segment_count;
    void *large = alloc(600000);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(mt_shm_global->segment_count, segments + 1);
    // (600,031 rounded down to 8 + 2 x 64 KB + 70,227) rounded down to 8 KB, then to 64 KB up.
    const uint32_t size = (600024 + 2 * 65536 + 70227) / 8192 * 8192;
    EXPECT_THAT(log, HasSubstr(std::to_string(size) + " bytes was added"));
    // The segments form a ring, so the one whose link leads back to the head is the last, where
    // the new one is expected.
    const segment_t *added =
        mt_shm_find_segment([](const segment_t &s) { return s.next == mt_shm_global->ring_head; });
    EXPECT_EQ(added->size, (size + 65535) / 65536 * 65536);
    EXPECT_EQ(BL_HEADER(large)->size, 600024u);
    expect_sound();
}

// With both neighbours intact the lists can be joined around the bad block. Its memory is given
// up: it must not return through a merge or a later allocation.
TEST_F(Pools, ADamagedHeaderBetweenGoodNeighboursIsUnlinked)
{
    surround(169);
    word(BL_HEADER(middle), 4) ^= 1; // its check
    release(middle);
    EXPECT_THAT(log, HasSubstr("Bad block header 0x"));
    EXPECT_THAT(log, HasSubstr("blk-64"));
    EXPECT_THAT(log, HasSubstr("Bad block removed from pool"));
    EXPECT_THAT(log, HasSubstr("Pool repaired"));
    EXPECT_EQ(pool->flags & MT_POOL_REPAIRING, 0);
    EXPECT_FALSE(walk().holds(shm_addr_of(BL_HEADER(middle))));
    EXPECT_THAT(walk().faults, IsEmpty());

    // Freeing both neighbours tempts the pool to merge across the gap where the lost block lies.
    release(before);
    release(after);
    EXPECT_FALSE(allocation_touches(middle));
    EXPECT_THAT(walk().faults, IsEmpty());
}

// Here the damaged block is also the sole entry of the free ring, so the allocation meets it while
// searching. It has to leave both lists, and the request must be met from elsewhere.
TEST_F(Pools, ADamagedFreeBlockLeavesTheFreeRingToo)
{
    surround(169);
    release(middle);
    word(BL_HEADER(middle), 4) ^= 1;
    EXPECT_NE(alloc(40), nullptr);
    EXPECT_THAT(log, HasSubstr("Found during mt_shm_malloc_segid 2"));
    EXPECT_THAT(log, HasSubstr("Pool repaired"));
    const test::PoolWalk now = walk();
    EXPECT_THAT(now.faults, IsEmpty());
    EXPECT_FALSE(now.holds(shm_addr_of(BL_HEADER(middle))));
    EXPECT_FALSE(allocation_touches(middle));
}

// The free node lies in the data area of a free block and has a check of its own, so it can be bad
// while the block header is still good.
TEST_F(Pools, ADamagedFreeNodeIsRemoved)
{
    surround(169);
    release(middle);
    word(middle, 2) ^= 1; // the node's check
    log.clear();
    EXPECT_NE(alloc(40), nullptr);
    EXPECT_THAT(log, HasSubstr("Bad free block 0x"));
    EXPECT_THAT(log, HasSubstr("Bad free block removed from pool"));
    EXPECT_THAT(log, HasSubstr("Pool repaired"));
    EXPECT_THAT(walk().free_ring, Not(testing::Contains(shm_addr_of(BL_HEADER(middle)))));
    EXPECT_FALSE(allocation_touches(middle));
    EXPECT_THAT(walk().faults, IsEmpty());
}

// Two bad blocks in a row leave no good header next to each of them to join the lists by. The
// repair is abandoned and its flag stays set in the pool, unlike after a repair that succeeds.
TEST_F(Pools, TwoDamagedNeighboursLeaveThePoolUnrepaired)
{
    surround(169);
    word(BL_HEADER(middle), 4) ^= 1;
    word(BL_HEADER(after), 4) ^= 1;
    release(middle);
    EXPECT_THAT(log, HasSubstr("Multiple block errors found"));
    EXPECT_THAT(log, HasSubstr("Unable to repair pool"));
    EXPECT_EQ(pool->flags & MT_POOL_REPAIRING, MT_POOL_REPAIRING);
    log.clear();
    release(after); // a later repair gives up at once
    EXPECT_THAT(log, Not(HasSubstr("Can't find")));
    EXPECT_THAT(log, HasSubstr("Bad block header"));
}

// The links are wrong but the checks are recomputed, so the checks on these records cannot reveal
// the damage. The walks have to end by their own bound and by testing addresses.
TEST_F(Pools, CyclesAndWildLinksEndWithoutACrashOrHang)
{
    surround(169);
    release(middle);
    // The request below needs more than this 200-byte block offers, so the search cannot end here
    // and follows the link back to the same node.
    mt_free_node *node = static_cast<mt_free_node *>(middle);
    node->fr_next = shm_addr_of(node); // a ring that never comes back to its start
    mt_node_seal(node);
    alloc(8000); // passes the node until the walk's bound
    EXPECT_THAT(log, HasSubstr("Bad free block"));

    mt_block_header *header = BL_HEADER(before);
    header->bl_next = 0x10; // outside the shared memory
    mt_block_seal(header);
    logged([&] {
        mt_shm_pool_check(pool, "test");
        return 0;
    });
    EXPECT_THAT(log, HasSubstr("Condition failed (BL_ALL_OK(curr)) in test"));
    release(before);
    EXPECT_THAT(log, HasSubstr("Bad block header"));
}

// Damages one word at a time, runs the check of the whole pool and expects the text of the
// condition that fails.
TEST_F(Pools, TheCheckNamesEachBrokenCondition)
{
    struct Case {
        const char *condition;
        int target; // 0 the free block's header, 1 its node, 2 the used block's header
        int word;
        // Added to the word. When a link is changed, the check is recomputed, so that the
        // comparison with the neighbour fails and not the check itself.
        uint32_t change;
        bool reseal;
    };
    const Case cases[] = {
        {"BL_HEADER(currfr)->bl_id == BL_ID_FREE", 0, 0, 8, false},
        {"BL_FR_OK(currfr)", 1, 2, 1, false},
        {"currfr->fr_prev == predfr", 1, 1, 8, true},
        {"BL_ALL_OK(curr)", 2, 4, 1, false},
        {"curr->bl_prev == pred", 2, 2, 8, true},
    };
    surround(169);
    release(middle);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        void *targets[] = {BL_HEADER(middle), middle, BL_HEADER(after)};
        // A reference, so that the original value can later be put back in the same place.
        uint32_t &changed = word(targets[c.target], c.word);
        const uint32_t original = changed;
        changed += c.change;
        if (c.reseal && c.target == 1)
            mt_node_seal(static_cast<mt_free_node *>(middle));
        if (c.reseal && c.target == 2)
            mt_block_seal(BL_HEADER(after));
        log.clear();
        logged([&] {
            mt_shm_pool_check(pool, "mt_shm_test");
            return 0;
        });
        EXPECT_THAT(
            log, HasSubstr(std::string("Condition failed (") + c.condition + ") in mt_shm_test"));
        // The word is restored before the check is recomputed, since sealing over the changed
        // value would keep the damage valid and spoil the next case.
        changed = original;
        if (c.target == 1)
            mt_node_seal(static_cast<mt_free_node *>(middle));
        if (c.target == 2)
            mt_block_seal(BL_HEADER(after));
    }
}

TEST_F(Pools, BadPointersAndSizesGetThePoolError)
{
    int local = 0;
    auto *stack_pool = reinterpret_cast<mt_pool *>(&local);
    EXPECT_EQ(logged([&] { return mt_shm_malloc(stack_pool, 8, 1); }), nullptr);
    EXPECT_THAT(log, HasSubstr("Condition failed (Bad pool pointer 0x"));
    EXPECT_THAT(log, HasSubstr("in mt_shm_malloc"));

    // Adding 31 to 0xFFFFFFFF wraps to 30 in 32 bits, which would round to a tiny block, so such
    // sizes have to be refused before the rounding.
    for (const uint32_t size : {0u, 0xFFFFDFE8u, 0xF0000000u, 0xFFFFFFFFu}) {
        log.clear();
        EXPECT_EQ(alloc(size), nullptr);
        EXPECT_THAT(log, HasSubstr("Bad allocation size (")) << size;
    }

    void *data = alloc(64);
    // For the pointer 8 bytes into the data, the place where a header would have its check falls
    // on the first four of these bytes, so it cannot pass for a block.
    std::memset(data, 'x', 64);
    log.clear();
    for (void *wrong :
         {static_cast<void *>(&local), static_cast<void *>(static_cast<char *>(data) + 4),
          static_cast<void *>(static_cast<char *>(data) + 8)}) {
        EXPECT_EQ(logged([&] { return mt_shm_realloc(pool, wrong, 400, 1); }), nullptr);
        release(wrong);
    }
    EXPECT_THAT(log, HasSubstr("Bad memory pointer 0x"));
    EXPECT_THAT(log, HasSubstr("in mt_shm_realloc"));
    // The id, the last byte and a sound pool show that the rejected pointers freed and overwrote
    // nothing.
    EXPECT_EQ(BL_HEADER(data)->bl_id, 7);
    EXPECT_EQ(static_cast<char *>(data)[63], 'x');
    expect_sound();
}

// 20 bytes make a 48-byte block with 24 for data, so 24 fit in place while 300 need a new block.
// The contents move, the new block has the new id and the old one is freed. A null pointer makes
// it a plain allocation.
TEST_F(Pools, ReallocationKeepsGrowsAndCopies)
{
    char *data = static_cast<char *>(alloc(20));
    std::memcpy(data, "twenty bytes of text", 20);
    EXPECT_EQ(mt_shm_realloc(pool, data, 24, 7), data); // the block's 24 data bytes suffice
    char *moved = static_cast<char *>(logged([&] { return mt_shm_realloc(pool, data, 300, 8); }));
    ASSERT_NE(moved, data);
    EXPECT_EQ(std::string(moved, 20), "twenty bytes of text");
    EXPECT_EQ(BL_HEADER(moved)->bl_id, 8);
    EXPECT_EQ(BL_HEADER(data)->bl_id, BL_ID_FREE);
    EXPECT_NE(logged([&] { return mt_shm_realloc(pool, nullptr, 10, 1); }), nullptr);
    expect_sound();
    EXPECT_EQ(log, "");
}

TEST_F(Pools, DebugFlagsFillAndCheck)
{
    // These flags are set in mcb rather than in the pool, so they are cleared again at the end of
    // the test.
    mcb->pool_flags = MT_POOL_FILL | MT_POOL_CHECK_ALL;
    auto *data = static_cast<unsigned char *>(alloc(100));
    EXPECT_EQ(data[0], 0xFE);
    EXPECT_EQ(data[99], 0xFE);
    void *other = alloc(100);
    release(data);
    // The start of freed data holds the free node, so the fill is looked for beyond it.
    EXPECT_EQ(data[20], 0xFD);
    EXPECT_EQ(log, "");
    word(BL_HEADER(other), 4) ^= 1;
    alloc(8); // the check of the whole pool finds it
    EXPECT_THAT(log, HasSubstr("Condition failed (BL_ALL_OK(curr)) in mt_shm_malloc"));
    mcb->pool_flags = 0;
}

// The word at offset 84 of the object holds the address of a second block. Destroying the object
// has to free both, and the global pool they came from stays in place.
TEST_F(Pools, DestroyingAnObjectFreesItsAuxiliaryBlockToo)
{
    mt_pool &global = server.global_pool();
    void *object = mt_shm_malloc(&global, 100, 1);
    void *auxiliary = mt_shm_malloc(&global, 50, 1);
    word(object, 21) = shm_addr_of(auxiliary); // at offset 84
    mt_shm_pool_destroy(object);
    EXPECT_EQ(BL_HEADER(object)->bl_id, BL_ID_FREE);
    EXPECT_EQ(BL_HEADER(auxiliary)->bl_id, BL_ID_FREE);
    EXPECT_EQ(server.root().global_pool, mcb->global_pool);
}

TEST_F(Pools, FreedMemoryLosesItsMutexesAndConditions)
{
    mcb->pool_flags = MT_POOL_CHECK_SYNC;
    auto *condition = static_cast<mt_condition *>(alloc(sizeof(mt_condition)));
    *condition = {};
    // A ring of one: both links lead to the condition itself. Removing it therefore has to leave
    // the ring's head at 0.
    condition->next = condition->previous = shm_addr_of(condition);
    std::strcpy(condition->name, "defunct");
    mcb->cond_ring = shm_addr_of(condition);
    release(condition);
    EXPECT_THAT(log, HasSubstr("defunct"));
    EXPECT_EQ(mcb->cond_ring, 0u);
    mcb->pool_flags = 0;
}

} // namespace
