#include "clientrt/tests/product_tree.h"
#include "oslib/tls_block.h"

#include <cstring>
#include <random>

static char *allocate(size_t size)
{
    return static_cast<char *>(arena_alloc(size));
}

TEST(Arena, ServesFromTheTightestChunkThatFits)
{
    in_new_thread([] {
        EXPECT_EQ(allocate(4), nullptr);
        tls_block.current_arena = arena_create();

        char *first = allocate(3);
        EXPECT_EQ(allocate(896), first + 4); // leaves 100 of the first chunk's 1,000
        char *second = allocate(200);        // opens a chunk with 812 to spare
        allocate(900);                       // gets a chunk of its own
        EXPECT_EQ(allocate(100), first + 900);
        EXPECT_EQ(allocate(812), second + 200);
        EXPECT_EQ(allocate(SIZE_MAX), nullptr);
    });
}

TEST(Arena, BlocksStartAsZeroAndNeverOverlap)
{
    in_new_thread([] {
        tls_block.current_arena = arena_create();
        std::mt19937 random;
        for (int i = 0; i < 2000; i++) {
            const size_t size = random() % (i % 10 == 0 ? 1200 : 90);
            char *block = allocate(size);
            ASSERT_EQ(std::string(block, size), std::string(size, '\0'));
            std::memset(block, 'x', size);
        }
    });
}

TEST(ThreadState, StatusWordsBelongToTheirThread)
{
    in_new_thread([] {
        tstate_set_error(-1204);
        EXPECT_EQ(tstate_set_status(-23101), -23101);
        in_new_thread([] { EXPECT_EQ(tstate_get_error() | tstate_get_status(), 0); });
        EXPECT_EQ(tstate_get_error(), -1204);
        EXPECT_EQ(tstate_get_status(), -23101);
    });
}
