// Damages random words of a pool's block headers and free-ring nodes between allocations, frees,
// reallocations and checks. A fault is a crash, a hang (the test's time-out), or a change to memory
// outside the pool's blocks: the runs taken before and after the pool's first run.
//
// Each input is a program of byte-coded steps run in a fresh simulated server of this process.
#include "belib/belib.h"
#include "testsupport/fuzz.h"
#include "testsupport/simserver/server_process.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace
{

constexpr uint8_t canary_fill = 0xA5;
constexpr size_t most_live = 64;

class Program
{
public:
    Program(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++)
            value = value << 8 | byte();
        return value;
    }

private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

struct Canary {
    uint8_t *run;
    bool intact() const
    {
        return std::all_of(run, run + MT_BLOCK_SIZE, [](uint8_t b) { return b == canary_fill; });
    }
};

Canary make_canary()
{
    auto *run = static_cast<uint8_t *>(mt_shm_alloc_blocks(MT_SEG_VIRTUAL, MT_BLOCK_SIZE));
    if (!run)
        throw std::runtime_error("no room for a canary");
    std::fill(run, run + MT_BLOCK_SIZE, canary_fill);
    return {run};
}

// Changes one word of a header or node: flipped bits or a nearby address, a link resealed or not.
// A size that is resealed is no damage but a forgery, which no check could tell.
void damage(Program &program, uint8_t *data)
{
    const int index = program.byte() % 9 - 6; // header words -6..-1, node words 0..2
    auto *word = reinterpret_cast<uint32_t *>(data) + index;
    const uint8_t how = program.byte();
    const uint32_t value = program.word();
    if (how & 1)
        *word ^= value;
    else
        *word = shm_addr_of(data) + static_cast<int16_t>(value) * 8;
    if (how & 2 && (index == -5 || index == -4))
        mt_block_seal(BL_HEADER(data));
    if (how & 4)
        mt_node_seal(static_cast<mt_free_node *>(static_cast<void *>(data)));
}

void run(Program &program, const std::string &log)
{
    std::filesystem::remove(log);
    test::SimulatedServer server;
    server.set_log_path(log);
    mcb->pool_flags = program.byte() & (MT_POOL_CHECK_ALL | MT_POOL_CHECK_SYNC);
    mt_pool *pool = server.make_pool("fuzz", MT_SEG_VIRTUAL);
    const Canary below = make_canary();
    std::vector<uint8_t *> live, seen;
    if (auto *first = static_cast<uint8_t *>(mt_shm_malloc(pool, 100, 1)))
        live.push_back(first), seen.push_back(first);
    const Canary above = make_canary();

    for (int steps = 0; !program.done() && steps < 400; steps++) {
        const uint8_t op = program.byte();
        const size_t pick = program.byte();
        switch (op % 6) {
        case 0:
        case 1: {
            const uint32_t size = (program.byte() << 8 | program.byte()) % 12000 + 1;
            if (auto *data = static_cast<uint8_t *>(mt_shm_malloc(pool, size, 2))) {
                std::fill(data, data + size, op);
                seen.push_back(data);
                if (live.size() < most_live)
                    live.push_back(data);
            }
            break;
        }
        case 2:
            if (!live.empty()) {
                const size_t i = pick % live.size();
                mt_shm_free(pool, live[i]);
                live.erase(live.begin() + i);
            }
            break;
        case 3:
            if (!seen.empty())
                damage(program, seen[pick % seen.size()]);
            break;
        case 4:
            if (!live.empty()) {
                uint8_t *&data = live[pick % live.size()];
                if (auto *moved = static_cast<uint8_t *>(
                        mt_shm_realloc(pool, data, program.byte() * 40 + 1, 3)))
                    data = moved, seen.push_back(moved);
            }
            break;
        default:
            mt_shm_pool_check(pool, "fuzz");
        }
    }
    // Whatever the damage, the pool is used once more all over.
    mt_shm_pool_check(pool, "fuzz");
    for (uint8_t *data : live)
        mt_shm_free(pool, data);
    for (int i = 0; i < 8; i++)
        mt_shm_malloc(pool, 1000 * i + 1, 4);
    if (!below.intact() || !above.intact())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::Installation site;
    Program program(data, size);
    run(program, site.dir / "online.log");
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    using namespace std::string_literals;
    return {
        // allocations and frees
        "\0\0\0\x10\0\0\0\x01\x20\x02\0\0\x01\0\x30\x05\0"s,
        // a header's check flipped, then frees and a check
        "\0\0\0\x10\0\0\0\x01\x20\0\0\x01\x30\x03\x01\x04\x01\0\0\0\x01\x02\x01\x02\0\x05\0"s,
        // a node's link moved and resealed, then allocations walk past it
        "\x01\0\0\x10\0\x02\0\x03\x01\x07\x04\0\x00\x00\x10\0\0\x01\x00\0\0\x02\x00\x05\0"s,
        // reallocations
        "\0\0\0\x02\x00\x04\0\x50\x04\x01\xFF\x03\0\x02\x06\0\x00\x00\x00\x01\x05\0"s,
        // many blocks, some freed, damage to several of them
        std::string(8, '\0') +
            "\0\x01\x01\x00\0\x02\x00\x80\x06\x03\x01\x00\x40\0\x04\x02\x20"
            "\x02\x01\x02\x03\x03\x02\x05\x02\x00\x00\x00\x01\x03\x04\x02\x06\x00\x00\x00\x03"
            "\x02\x04\x00\x05\x01\x01\x07\x10\x00\x00\x01\x00\x05\x00"s,
    };
}
