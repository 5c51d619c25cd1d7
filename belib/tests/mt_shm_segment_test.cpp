// Creating segments and handing out blocks, with this process as the server.
#include "belib/belib.h"
#include "oslib/oslib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

constexpr uint32_t KB = 1024;
constexpr shm_addr base = SERVER_DEFAULT_ADDRESS;

// Starts from a server whose one segment of 256 KB lies at the base and owns the base key, so the
// first addition goes to offset 256 KB under key + 1.
struct Segments : testing::Test {
    Segments()
    {
        site.copy_product_data();
    }
    ~Segments() override
    {
        // Both settings are global to the process and the tests change them, so without this reset
        // they would leak into the next test.
        mt_options = {};
        nt_shm_max_size = UINT32_MAX;
    }

    // Adds a segment and keeps what that logs.
    int add(uint32_t size, mt_segment_kind kind = MT_SEG_VIRTUAL, bool quiet = false)
    {
        // The capture spans just this one call, so log holds the latest addition's output and
        // nothing from earlier ones.
        testing::internal::CaptureStderr();
        const int result = mt_shm_add_segment(size, kind, quiet);
        log = testing::internal::GetCapturedStderr();
        return result;
    }

    // The segments' offsets from the base in KB; checks the links on the way.
    std::vector<uint32_t> ring() const
    {
        std::vector<uint32_t> offsets;
        // Returning false makes the search go on, so it visits the whole ring. The last segment's
        // next is the first one again, which means the link checks cover the closing link too.
        mt_shm_find_segment([&](const segment_t &segment) {
            const segment_t &next = *shm_at<segment_t>(segment.next);
            EXPECT_EQ(next.previous, segment.address);
            EXPECT_EQ(segment.next_id, next.piece_ids[0]);
            offsets.push_back((segment.address - base) / KB);
            return false;
        });
        return offsets;
    }

    // The offset must be that of a segment's header, as ring() lists them, because nothing here
    // checks it.
    static segment_t &at(uint32_t offset_kb) { return *shm_at<segment_t>(base + offset_kb * KB); }
    static bool exists(int32_t key)
    {
        const std::string name = "T" + std::to_string(key);
        // A segment piece is a named file mapping, "T" and the decimal key. Opening one that
        // doesn't exist gives a null handle, hence false.
        return static_cast<bool>(kernel_handle(OpenFileMappingA(FILE_MAP_READ, 0, name.c_str())));
    }

    test::Installation site;
    // Must stay ahead of global and key, whose initialisers read the header that the server has
    // set up.
    test::SimulatedServer server{{256 * KB}};
    mt_shm_header &global = *mt_shm_global;
    // A copy rather than a reference, so it can still be used once the segments have been removed.
    const int32_t key = global.base_key;
    std::string log;
};

TEST(SegmentHeader, LengthFollowsTheBitmap)
{
    // A bitmap bit stands for a block of 8 KB and the words have 32 bits. 256 KB is 32 blocks and
    // fits one word; 320 KB is 40 blocks and needs a second, hence 4 bytes more. The flag adds a
    // fixed 272 bytes.
    EXPECT_EQ(mt_shm_header_length(64 * KB, false), 600u);
    EXPECT_EQ(mt_shm_header_length(64 * KB, true), 872u);
    EXPECT_EQ(mt_shm_header_length(256 * KB, false), 600u);
    EXPECT_EQ(mt_shm_header_length(320 * KB, false), 604u);
}

TEST_F(Segments, AdditionsAreRoundedLinkedAndCounted)
{
    // 100000 bytes are logged as 97 whole KB and rounded up to 128 KB. The next segment therefore
    // begins at 256 + 128 = 384 KB.
    ASSERT_EQ(add(100000), 0);
    // The server's first line of the day follows a date line.
    EXPECT_THAT(log, testing::ContainsRegex("\\d\\d:\\d\\d:\\d\\d  .* 97 KB to 128 KB.*\n"));
    ASSERT_EQ(add(192 * KB, MT_SEG_MESSAGE), 0);
    EXPECT_THAT(ring(), ElementsAre(0, 256, 384));

    const segment_t &last = at(384);
    EXPECT_TRUE(mt_shm_segment_valid(last, false));
    // The piece size can exceed the segment: 192 KB are held in a single piece with a piece size
    // of 256 KB, so the second id is -1, the end of the list.
    EXPECT_EQ(last.piece_size, 256 * KB);
    EXPECT_EQ(last.first_key, key + 2);
    EXPECT_EQ(last.piece_ids[1], -1);
    // The highest bit of a word stands for its lowest block; here that is block 0, which the
    // header itself occupies.
    EXPECT_EQ(last.bitmap[0], 0x80000000);
    EXPECT_EQ(last.creator_thread, nt_thread_id());

    EXPECT_EQ(global.segment_count, 3);
    EXPECT_EQ(global.highest_key, key + 2);
    EXPECT_EQ(global.message_segment, last.address);
    // Each kind has its own byte count, and the server's first segment counts as resident.
    EXPECT_THAT((std::array{global.resident_bytes, global.virtual_bytes, global.message_bytes}),
                ElementsAre(256 * KB, 128 * KB, 192 * KB));
    // The range ends at 256 + 128 + 192 = 576 KB, and the end itself is outside.
    EXPECT_TRUE(mt_shm_in_range(shm_at(base + 576 * KB - 1)));
    EXPECT_FALSE(mt_shm_in_range(shm_at(base + 576 * KB)));
}

TEST_F(Segments, RefusedAdditionsLeaveNothingBehind)
{
    // A refusal has to undo whatever was done before it: the ring is back to one segment, the lock
    // is free and no mapping is left under the next key. An empty text matches any log, so such
    // calls check just the result and the cleanup.
    const auto expect_refused = [&](uint32_t size, const char *logged) {
        EXPECT_EQ(add(size), -1) << logged;
        EXPECT_THAT(log, HasSubstr(logged));
        EXPECT_THAT(ring(), ElementsAre(0));
        EXPECT_EQ(global.lock.word, 0u);
        EXPECT_FALSE(exists(key + 1)) << logged;
    };
    // Too small, too large for the address space, and a size that would wrap to 0 in 32 bits if it
    // were rounded up.
    for (const uint32_t size : {64 * KB, 0xF0000000, 0xFFFFFFFF})
        expect_refused(size, "");

    mcb->additions_forbidden = 1;
    expect_refused(128 * KB, "not allowed");
    mcb->additions_forbidden = 0;
    // The callback runs while the address of the coming segment is already published, and its -1
    // calls the addition off.
    mt_options = {.flags = 0, .announce_segment = [] {
                      EXPECT_EQ(mt_shm_global->adding_segment, base + 256 * KB);
                      return -1;
                  }};
    expect_refused(128 * KB, "");
    mt_options = {};

    // 256 KB in use plus 128 KB make 384 KB, one more than allowed. The log gives the limit in
    // bytes, 383 * 1024 = 392192.
    global.total_limit = 383 * KB;
    expect_refused(128 * KB, "392192");
    EXPECT_EQ(global.refused_by_limit, 1u);
    global.total_limit = 0;

    nt_shm_max_size = 32 * KB;
    expect_refused(128 * KB, "[22]");
    // The same refusal with quiet set returns without logging.
    add(128 * KB, MT_SEG_VIRTUAL, true);
    EXPECT_EQ(log, "");

    nt_shm_max_size = 64 * KB;
    // At 64 KB a piece this size would need 130 pieces, more than a segment can have.
    expect_refused(130 * 64 * KB, "pieces");
    // Blocks the second half of the new segment only. The first piece at 256 KB can be mapped, the
    // second at 320 KB can't, so the first has to be taken away again.
    void *obstacle = VirtualAlloc(shm_at(base + 320 * KB), 1, MEM_RESERVE, PAGE_NOACCESS);
    expect_refused(128 * KB, "[12]");
    VirtualFree(obstacle, 0, MEM_RELEASE);
}

TEST_F(Segments, AKeyInUseIsNeitherOverwrittenNorRemoved)
{
    // Someone else's mapping sits under the key that the addition will choose. The cleanup after
    // the failure must spare it, since the addition didn't create it.
    nt_shm_create(key + 1, 128 * KB);
    EXPECT_EQ(add(128 * KB), -1);
    EXPECT_THAT(log, HasSubstr("[17]"));
    EXPECT_TRUE(exists(key + 1));
    nt_shmctl(key + 1, NT_IPC_RMID, nullptr);
}

TEST_F(Segments, TooLargeASegmentIsMadeOfPieces)
{
    // 320 KB become pieces of 128, 128 and 64 KB under three consecutive keys; only the last view
    // is shorter than the piece size.
    nt_shm_max_size = 128 * KB;
    ASSERT_EQ(add(320 * KB), 0);
    const segment_t &segment = at(256);
    EXPECT_EQ(segment.piece_size, 128 * KB);
    EXPECT_THAT(std::vector(segment.piece_ids, segment.piece_ids + 4),
                ElementsAre(key + 1, key + 2, key + 3, -1));
    EXPECT_EQ(segment.last_key, key + 3);
    EXPECT_EQ(nt_shm_view_size(shm_at(segment.address + 256 * KB)), 64 * KB);
}

TEST(KeyChoice, TakesAGapOnlyWithRoomAndKeysToSpare)
{
    // Two headers 256 KB apart; the choice reads nothing but headers.
    const shm_addr low = shm_addr_of(VirtualAlloc(nullptr, 512 * KB, MEM_COMMIT, PAGE_READWRITE));
    const shm_addr high = low + 256 * KB;
    // Lives on the stack and merely stands in for the shared header, so the global pointer is
    // cleared again before the test returns.
    mt_shm_header global{};
    global.ring_head = low;
    global.highest_key = 120;
    mt_shm_global = &global;

    // The gap between the segments is 128 KB. With keys 102 to 109 free it takes 128 KB under key
    // 102, but 192 KB go behind the high segment under 113 + 1. If 102 is in use, the gap is
    // passed over although it is wide enough. In the last case the key after 99 is taken, so the
    // highest key plus one is used.
    struct {
        int32_t high_first_key, high_last_key;
        uint32_t size;
        int32_t key;
        shm_addr address;
    } const cases[] = {
        {110, 113, 128 * KB, 102, low + 128 * KB},
        {110, 113, 192 * KB, 114, high + 128 * KB},
        {102, 113, 128 * KB, 114, high + 128 * KB},
        {96, 99, 128 * KB, 121, high + 128 * KB}, // 100 is taken
    };
    for (const auto &c : cases) {
        const auto place = [](shm_addr address, shm_addr next, int32_t first, int32_t last) {
            segment_t &segment = *shm_at<segment_t>(address);
            segment.address = address;
            segment.size = 128 * KB;
            segment.next = next;
            segment.first_key = first;
            segment.last_key = last;
        };
        place(low, high, 100, 101);
        place(high, low, c.high_first_key, c.high_last_key);
        int32_t key;
        EXPECT_EQ(mt_shm_choose_key(c.size, MT_SEG_VIRTUAL, &key), c.address) << c.key;
        EXPECT_EQ(key, c.key);
    }
    mt_shm_global = nullptr;
    VirtualFree(shm_at(low), 0, MEM_RELEASE);
}

TEST_F(Segments, BlocksAreHandedOutFirstFit)
{
    // The server's own segment is resident, so there is no virtual one to allocate from yet.
    EXPECT_EQ(mt_shm_alloc_blocks(MT_SEG_VIRTUAL, 1), nullptr);
    add(576 * KB); // 72 blocks, the first of them the header's
    add(128 * KB);
    segment_t &segment = at(256);
    // The second segment follows directly, so index 72 is its header and 73 its first free block.
    const auto block = [&](uint32_t index) { return shm_at(segment.address + index * 8 * KB); };
    const auto alloc = [](uint32_t bytes) { return mt_shm_alloc_blocks(MT_SEG_VIRTUAL, bytes); };

    // One byte over a block takes two, 1 and 2. Together with the header's block that sets the top
    // three bits.
    EXPECT_EQ(alloc(8193), block(1));
    EXPECT_EQ(segment.bitmap[0], 0xE0000000);
    // Takes blocks 3 to 66, a run that crosses two word boundaries of the bitmap, and leaves 67 to
    // 71.
    EXPECT_EQ(alloc(64 * 8 * KB), block(3));
    EXPECT_EQ(alloc(6 * 8 * KB), block(72 + 1)); // five are left here, so it is the next segment's
    EXPECT_EQ(segment.first_free, 67u);

    // Marking with false frees the blocks: the first free index moves back to 1 and the count
    // drops from 67 to 65.
    mt_shm_bitmap_mark(false, &segment, block(1), 2);
    EXPECT_EQ(segment.first_free, 1u);
    EXPECT_EQ(segment.blocks_used, 65u);
    // The hole at block 1 has only two blocks, so the run of five is found at the end; the single
    // block after it does fill the hole.
    EXPECT_EQ(alloc(5 * 8 * KB), block(67));
    EXPECT_EQ(alloc(1), block(1));
    // Rounding this up to whole blocks would overflow 32 bits, so it must fail rather than ask for
    // zero blocks.
    EXPECT_EQ(alloc(UINT32_MAX), nullptr);
}

TEST_F(Segments, ResidentLockingFollowsItsAllowance)
{
    mt_options.flags = MT_OPTION_RESIDENT;
    // The allowance counts segments. The resident and the first virtual one use it up, the message
    // segment in between isn't locked and takes none, and the last one finds nothing left.
    global.segments_to_lock = 2;
    add(128 * KB, MT_SEG_RESIDENT);
    EXPECT_THAT(log, HasSubstr("c040000"));
    add(128 * KB, MT_SEG_MESSAGE);
    add(128 * KB);
    add(128 * KB);
    EXPECT_THAT(
        (std::array{at(256).resident, at(384).resident, at(512).resident, at(640).resident}),
        ElementsAre(1, 0, 1, 0));
    EXPECT_EQ(global.segments_locked, 2u);
}

TEST_F(Segments, DumpIsTheSegmentsInRingOrder)
{
    add(128 * KB);
    server.dump(site.dir / "dump");
    // The segments adjoin, 256 + 128 KB, so one view of memory equals the whole file. Comparing
    // inside EXPECT_TRUE keeps a failure from printing both.
    EXPECT_TRUE(test::read_file(site.dir / "dump") ==
                std::string_view(shm_at<char>(base), 384 * KB));
}

TEST_F(Segments, RemovalTakesEveryKeyOfTheSet)
{
    add(128 * KB);
    // Given only the base key and address, it also removes the added segment's key. From here on
    // the fixture's global refers to unmapped memory and mustn't be used.
    EXPECT_EQ(mt_shm_remove_segments(key, base), 0);
    EXPECT_FALSE(exists(key) || exists(key + 1));
    EXPECT_EQ(mt_shm_global, nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(mt_shm_remove_segments(key, base), -1);
    EXPECT_EQ(mt_shm_get_usercbp(), nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("mt_shm_get_usercbp"));
}

TEST(MessageLog, CutsLongTextsAndEndsLinesWithCrLf)
{
    const test::TempDir dir;
    const HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
    const int file = nt_creat((dir / "log").c_str(), 0644);
    // The log goes to whatever the standard error handle is at the time. The old handle is put
    // back before the file is closed.
    SetStdHandle(STD_ERROR_HANDLE, LongToHandle(file));
    msglog_write(("a\n" + std::string(600, 'b')).c_str());
    SetStdHandle(STD_ERROR_HANDLE, original);
    nt_close(file);
    // The 10 characters skipped are the time and two blanks. The text is cut after 510 characters,
    // "a", the newline and 508 of the 600 letters, and a slash marks the cut.
    EXPECT_EQ(test::read_file(dir / "log").substr(10), "a\r\n" + std::string(508, 'b') + "/\r\n");
}

} // namespace
