// The counted allocator and its report through the message hook.
#include "client/setup/dll/common/c_src/memory/cmem.h"

#include "client/setup/dll/common/c_src/messages/message_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace
{

TEST(Allocator, BlocksAreZeroFilledEvenWhenReused)
{
    for (const size_t size : {0, 100, 100}) {
        auto *block = static_cast<char *>(cmem_alloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::string(block, size), std::string(size, '\0'));
        std::memset(block, 'x', size);
        cmem_free(block);
    }
}

TEST(Allocator, ARequestThatOverflowsFailsThroughTheHookWhenThereIsOne)
{
    static std::string shown;
    const message_callback original = std::exchange(message_hook, nullptr);
    EXPECT_EQ(cmem_alloc(SIZE_MAX), nullptr);

    message_hook = [](int type, const char *caption, const char *, message_continuation) {
        shown = std::to_string(type) + caption;
        return 0;
    };
    EXPECT_EQ(cmem_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(shown, "1Memory Allocation Error!");
    message_hook = original;
}

} // namespace
