// Fuzz target of the trace record formatter over an arbitrary memory image: the input gives the
// records of a live buffer (format texts, arguments, %s and %r pointers and lengths, file names)
// and a block of the server's memory that they may point into. Every layout prints them.
//
// Input: a count n below 64 in the first byte, n records of 92 bytes, then the block's bytes.
#include "testsupport/fuzz.h"
#include "testsupport/simserver/server_process.h"
#include "testsupport/simserver/trace_reference.h"
#include "vortle/fuzz/quiet_output.h"
#include "vortle/vortle.h"

#include <cstring>

namespace
{

constexpr uint32_t slots = 64, block_size = 0x4000;

struct memory_image {
    memory_image()
    {
        server_root = &server.root(); // as the attach would set it
        server.resize_buffer(slots);
        block = server.store(std::string(block_size, ' '));
        seed_records = test::mixed_records(server, 30);
    }

    test::Installation site; // the server's name and product directory
    test::SimulatedServer server;
    shm_addr block;
    std::vector<trace_record> seed_records;
};

memory_image &image()
{
    static memory_image image;
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    memory_image &memory = image();
    if (size == 0)
        return 0;
    const size_t count = std::min<size_t>(data[0] % slots, (size - 1) / sizeof(trace_record));
    std::vector<trace_record> records(count);
    std::memcpy(records.data(), data + 1, count * sizeof(trace_record));
    const size_t rest = size - 1 - count * sizeof(trace_record);
    std::memcpy(shm_at<char>(memory.block), data + 1 + count * sizeof(trace_record),
                std::min<size_t>(rest, block_size - 1));
    memory.server.move(0, 0);
    memory.server.write(records);
    const quiet_output quiet;
    for (int layout = 0; layout < 4; layout++)
        view_trace(layout < 2, layout % 2, false);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    const memory_image &memory = image();
    std::vector<std::string> seeds;
    for (size_t first = 0; first + 10 <= memory.seed_records.size(); first += 10) {
        std::string seed(1, static_cast<char>(10));
        seed.append(reinterpret_cast<const char *>(&memory.seed_records[first]),
                    10 * sizeof(trace_record));
        seed += "a text\0%s and %r %d\0file.c\0"; // for pointers that the mutations move here
        seeds.push_back(seed);
    }
    return seeds;
}
