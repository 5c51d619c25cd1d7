// The counting hook: a set of live blocks behind the library's memory table.
#include "testsupport/asf_memory_count.h"

#include <mutex>
#include <set>

namespace
{

std::mutex guard;
std::set<void *> live;
size_t allocated, foreign;
asf_memory_hooks underlying;

void *counting_alloc(int pool, size_t size)
{
    void *block = underlying.alloc(pool, size);
    if (block) {
        std::lock_guard lock(guard);
        live.insert(block);
        ++allocated;
    }
    return block;
}

int counting_free(int pool, void *block)
{
    {
        std::lock_guard lock(guard);
        if (!live.erase(block))
            ++foreign;
    }
    return underlying.free(pool, block);
}

} // namespace

namespace test
{

AsfMemoryCount::AsfMemoryCount() : saved_(asf_memory)
{
    std::lock_guard lock(guard);
    live.clear();
    allocated = foreign = 0;
    underlying = saved_;
    asf_memory = {counting_alloc, counting_free};
}

AsfMemoryCount::~AsfMemoryCount()
{
    asf_memory = saved_;
}

size_t AsfMemoryCount::outstanding() const
{
    std::lock_guard lock(guard);
    return live.size();
}

size_t AsfMemoryCount::allocations() const
{
    std::lock_guard lock(guard);
    return allocated;
}

size_t AsfMemoryCount::foreign_frees() const
{
    std::lock_guard lock(guard);
    return foreign;
}

} // namespace test
