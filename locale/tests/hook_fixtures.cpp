#include "locale/tests/hook_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>
#include <utility>

static std::unordered_set<void *> live;
static int allocations_before_refusal = -1; // negative: none is refused
static size_t allocations_made;

static void *ZM_API counting_malloc(size_t size)
{
    if (allocations_before_refusal >= 0 && allocations_before_refusal-- == 0)
        return nullptr;
    allocations_made++;
    // Dirty, so that nothing can depend on fresh memory being zero.
    return *live.insert(std::memset(std::malloc(size), 0xA5, size)).first;
}

static void ZM_API counting_free(void *block)
{
    ASSERT_EQ(live.erase(block), 1u) << "freed twice, or never allocated";
    std::free(block);
}

CountingAllocator::CountingAllocator()
    : malloc_(ZM_HOOK_MALLOC, counting_malloc), free_(ZM_HOOK_FREE, counting_free)
{
}

CountingAllocator::~CountingAllocator()
{
    EXPECT_EQ(live.size(), 0u) << "blocks leaked";
    live.clear();
}

size_t CountingAllocator::live_blocks() const
{
    return live.size();
}

size_t CountingAllocator::allocations() const
{
    return allocations_made;
}

void CountingAllocator::refuse_each_allocation(const std::function<bool()> &attempt)
{
    const size_t before = live.size();
    for (int index = 0;; index++) {
        SCOPED_TRACE("allocation " + std::to_string(index));
        allocations_before_refusal = index;
        const bool succeeded = attempt();
        const bool refused = std::exchange(allocations_before_refusal, -1) < 0;
        EXPECT_NE(succeeded, refused);
        ASSERT_EQ(live.size(), before);
        if (!refused) {
            EXPECT_GT(index, 0);
            return;
        }
    }
}

MemoryStream::MemoryStream(std::string text) : text_(std::move(text)) {}

int ZM_API MemoryStream::get(zm_stream stream)
{
    auto &self = *static_cast<MemoryStream *>(stream);
    self.pushed_back_ = false;
    return self.position_ < self.text_.size() ? static_cast<uint8_t>(self.text_[self.position_++])
                                              : EOF;
}

int ZM_API MemoryStream::unget(int character, zm_stream stream)
{
    auto &self = *static_cast<MemoryStream *>(stream);
    if (character == EOF || std::exchange(self.pushed_back_, true))
        ADD_FAILURE() << "more than ungetc promises";
    self.text_[--self.position_] = static_cast<char>(character);
    return character;
}
