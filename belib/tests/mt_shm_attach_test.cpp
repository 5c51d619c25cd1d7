// Attaching the segment set of a server in another process.
#include "belib/belib.h"
#include "oslib/oslib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

namespace
{

// Attaches this process to the shared memory of a simulated server in another one and checks what
// becomes visible, where it is mapped and what is refused. The tests hand the server's key to a
// helper that turns the outcome into one number and, after a failure, makes sure that nothing
// stayed mapped. To provoke failures, one test maps the server's pieces a second time, writes
// damage through those views and restores the contents after each case. Every attach has to be
// followed by a detach before the next, or the next finds the set already attached and tests
// nothing.
constexpr shm_addr base = SERVER_DEFAULT_ADDRESS;
constexpr uint32_t segment_size = test::SimulatedServer::default_segment_size;

struct Attach : testing::Test {
    // Detaches even when a fatal assertion has ended the test early, so the next one starts with
    // nothing attached.
    ~Attach() override { mt_shm_detach_all(); }

    // The error of a failed attach, which must leave nothing mapped; -1 for success.
    static int attach(int32_t key, shm_addr address = base)
    {
        int error = -1;
        if (mt_shm_attach_all(address, key, &error) == -1) {
            EXPECT_EQ(mt_shm_global, nullptr);
            // Nothing may be left at the places of the first three segments, whichever of them the
            // attach had reached.
            for (const shm_addr segment : {base, base + segment_size, base + 2 * segment_size})
                EXPECT_EQ(nt_shm_view_size(shm_at(segment)), 0u);
        }
        return error;
    }

    test::Installation site;
};

// A writable view of a piece of the server's, away from where the set goes.
struct Piece {
    // Opens the mapping by its name, T and the key, and maps the whole of it at an address the
    // system chooses. The mapping has to be declared before the reference, whose initializer uses
    // it.
    explicit Piece(int32_t key)
        : mapping(OpenFileMappingA(FILE_MAP_WRITE, FALSE, ("T" + std::to_string(key)).c_str())),
          segment(*static_cast<segment_t *>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0)))
    {
    }
    ~Piece() { UnmapViewOfFile(&segment); }

    kernel_handle mapping;
    segment_t &segment;
};

TEST_F(Attach, FindsTheServersRecordsAcrossTheRing)
{
    // The second layout spreads segments over several pieces: 0x40000 bytes with a limit of
    // 0x20000 take two. The size 0x10001 is not a multiple of 64 KB.
    const std::vector<std::string> layouts[] = {
        {}, {"--segments", "0x40000,0x30000,0x10001", "--piece-limit", "0x20000"}};
    for (const auto &options : layouts) {
        test::ServerProcess server(options);
        server.command("write 3");
        ASSERT_EQ(attach(server.base_key()), -1);
        EXPECT_EQ(attach(0), -1) << "already attached";

        int segments = 0;
        // The callback stops at the fourth segment, so a ring that does not close ends the walk
        // with a count of 4 and fails below.
        mt_shm_find_segment([&](const segment_t &segment) {
            EXPECT_EQ(mt_shm_extent(segment.address + 1), segment.size - 1);
            EXPECT_FALSE(IsBadReadPtr(&segment, segment.size));
            return ++segments > 3;
        });
        EXPECT_EQ(segments, options.empty() ? 2 : 3);

        const user_control_block &root = *mt_shm_get_usercbp();
        EXPECT_EQ(shm_at<server_main_record>(root.main_record)->main_thread_id,
                  server.main_thread_id());
        // Follows addresses from record to record, as the server stored them; they hold here
        // because the set is mapped at the server's own addresses. The head of 3 comes from the
        // three writes.
        const shm_addr control = shm_at<server_trace_record>(root.trace_record)->trace_control;
        EXPECT_EQ(shm_at<trace_buffer_header>(shm_at<trace_control_area>(control)->buffer)->head,
                  3u);

        // Read before detaching, since mt_shm_global points into the memory that goes away.
        const uint32_t length = mt_shm_global->end_address - base;
        EXPECT_EQ(mt_shm_detach_all(), 0);
        EXPECT_TRUE(nt_shm_range_available(base, length) && !nt_shm_view_size(shm_at(base)));
    }
}

// The caller's address is a wrong one or 0, and the set must still end up where the server has it,
// with nothing left at the wrong place.
TEST_F(Attach, MovesToTheServersOwnAddress)
{
    const test::ServerProcess server;
    for (const shm_addr recorded : {0x0A000000u, 0u}) {
        ASSERT_EQ(attach(server.base_key(), recorded), -1);
        EXPECT_EQ(mt_shm_extent(base), segment_size);
        EXPECT_EQ(nt_shm_view_size(shm_at(0x0A000000)), 0u);
        mt_shm_detach_all();
    }
}

// Each case changes one aspect of the live set, attaches and restores it. Error 0 stands for
// contents that are refused, NT_ENOMEM for addresses where the set cannot be placed.
TEST_F(Attach, RefusesADamagedSet)
{
    const test::ServerProcess server;
    const int32_t key = server.base_key();
    const Piece first(key), second(key + 1);
    auto &global =
        *shm_at<mt_shm_header>(shm_addr_of(&first.segment) + mt_shm_global_offset(first.segment));
    // This address is occupied in the attaching process by the program itself, so no segment can
    // be mapped there.
    const shm_addr program = shm_addr_of(GetModuleHandleA(nullptr));

    struct {
        const char *damage;
        std::function<void()> apply;
        int error;
    } const cases[] = {
        {"global magic", [&] { global.magic = 0; }, 0},
        {"segment magic", [&] { second.segment.magic = 0; }, 0},
        {"bitmap length", [&] { first.segment.bitmap_bytes = 0x7FFFFFF0; }, 0},
        {"no piece size", [&] { global.max_piece_size = 0; }, 0},
        {"small piece size", [&] { global.max_piece_size = 0x10000; }, 0},
        {"no piece size later", [&] { second.segment.piece_size = 0; }, 0},
        {"missing segment", [&] { first.segment.next_id = key + 9; }, 0},
        {"missing piece",
         [&] {
             // The bitmap and the header length grow along with the doubled size, so that the
             // absent second piece is what the attach stumbles over.
             second.segment.size *= 2;
             second.segment.bitmap_bytes += 4;
             second.segment.header_length += 4;
             second.segment.piece_ids[1] = key + 9;
         },
         0},
        {"more segments than the ring has", [&] { global.segment_count = 3; }, 0},
        {"own address over the program", [&] { first.segment.address = program; }, NT_ENOMEM},
        {"link into the first segment", [&] { first.segment.next = base + 0x10000; }, NT_ENOMEM},
        {"link beyond the address space", [&] { first.segment.next = 0xFFFF0000; }, NT_ENOMEM},
        {"endless ring",
         [&] {
             // The second segment links to itself, and the count is raised so far that it does not
             // end the walk early.
             global.segment_count = 600;
             second.segment.next = second.segment.address;
             second.segment.next_id = key + 1;
         },
         NT_ENOMEM},
        {"segment marked not to be attached", [&] { first.segment.next_id = -99; }, -1},
    };
    testing::internal::CaptureStderr();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        // Copies of the three structures, not references, so they keep the state from before the
        // damage.
        const std::tuple saved{first.segment, second.segment, global};
        c.apply();
        EXPECT_EQ(attach(key), c.error);
        // Comes before the restoring, and is needed for the last case, which expects success and
        // so leaves the set attached.
        mt_shm_detach_all();
        std::tie(first.segment, second.segment, global) = saved;
    }
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("  shmat: [2]: "));
    EXPECT_EQ(attach(key + 9), 0);
    // A final success shows that the damage was undone and that the refused attempts left nothing
    // in the way.
    EXPECT_EQ(attach(key), -1);
}

} // namespace
