/*
 * Copies the control block and then each thread record through the caller's reader, so the same
 * walk serves live memory and a dump.
 */
#include "testsupport/simserver/thread_walk.h"

#include "belib/mt_thread.h"

#include <stdexcept>

namespace test
{

namespace
{

template <typename T> T read_at(const MemoryReader &read, shm_addr address)
{
    T value;
    if (!read(address, &value, sizeof value))
        throw std::runtime_error("a thread link leads outside the memory");
    return value;
}

std::string read_name(const MemoryReader &read, shm_addr address)
{
    if (!address)
        return "noname";
    std::string name;
    // Reads byte by byte so that nothing past the terminator is asked for; an unterminated name
    // stops at 256.
    for (char c; name.size() < 256 && (c = read_at<char>(read, address + name.size()));)
        name += c;
    return name;
}

} // namespace

std::vector<ThreadSeen> walk_threads(const MemoryReader &read, shm_addr control_block)
{
    const auto block = read_at<struct mcb>(read, control_block);
    std::vector<ThreadSeen> threads;
    // The list is a ring that ends back at its head; a damaged one stops after thread_count + 1
    // entries.
    for (shm_addr at = block.thread_list; at && threads.size() <= block.thread_count;) {
        const auto thread = read_at<mt_tcb>(read, at);
        threads.push_back({read_name(read, shm_addr_of(thread.name)), thread.state, thread.vp_id});
        at = shm_addr_of(thread.next);
        if (at == block.thread_list)
            break;
    }
    return threads;
}

} // namespace test
