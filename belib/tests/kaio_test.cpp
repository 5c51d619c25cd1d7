// Completion of overlapped reads and writes, issued for real on temporary files, on a hand-made VP
// of this process: the test thread is the VP's scheduler thread, and woken threads only become
// ready on its queues.
#include "belib/belib.h"
#include "oslib/oslib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

// The tests pass a kaio_op to the system as an OVERLAPPED by a cast, so the fields that the system
// reads and writes must lie at the same offsets. The size of 20 holds for 32-bit builds.
static_assert(sizeof(OVERLAPPED) == 20 && offsetof(kaio_op, status) == offsetof(OVERLAPPED, Internal));
static_assert(offsetof(kaio_op, transferred) == offsetof(OVERLAPPED, InternalHigh));
static_assert(offsetof(kaio_op, offset) == offsetof(OVERLAPPED, Offset));

namespace
{

constexpr int page = 1024;

// Builds the smallest scheduler that a completion needs: one class with one VP, plus a sleeping
// thread to wake. The installation and the server are members, so they are constructed before the
// constructor's body uses mcb.
struct Kaio : testing::Test {
    Kaio()
    {
        site.copy_product_data();
        mcb->class_table = shm_addr_of(class_table);
        vpclass.kind = 1;
        vpclass.first_vp = &vp;
        class_table[0] = shm_addr_of(&vpclass);
        vp.id = 1;
        // Both rings hold just this VP, so its links lead back to itself.
        vp.next = vp.class_next = &vp;
        vp.wake = &vp.own_wake;
        vp.port = -1;
        mcb->vp_ring = shm_addr_of(&vp);
        tls_block_t &tls = mt_tls();
        // The tests share one operating-system thread, so what an earlier test left in its block
        // is cleared first.
        tls.mt = {};
        tls.mt_kaio = {};
        tls.mt.vp = &vp;
        tls.mt.vp_id = 1;
        tls.mt.vpclass = &vpclass;
        tls.mt.queues = vp.queues;
        tls.mt.thread = mt_scheduler_thread();
        sleeper.id = 7;
        sleeper.priority = 2;
        // No boost is in effect at the start, which lets a test see one as a change of priority
        // from 2 to 3.
        sleeper.saved_priority = -1;
        sleeper.deadline = -1;
        sleeper.vpclass = &vpclass;
        sleeper.state = MT_SLEEPING;
        config.page_size = page;
        kaio_process_config = &config;
        mt_mutex_init(&group.mutex, false);
        group.state = KAIO_GROUP_IDLE;
        // The process id keeps test processes that run at the same time from using one file.
        path = (std::filesystem::temp_directory_path() /
                ("kaio_" + std::to_string(GetCurrentProcessId()) + ".dat"))
                   .string();
        // The overlapped flag lets a call return before its transfer is done; the completion is
        // then collected by kaio_poll.
        file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~Kaio() override
    {
        CloseHandle(file);
        DeleteFileA(path.c_str());
        // The mutex was linked into the ring of mcb, so it must leave that ring before the
        // fixture's memory goes.
        mt_mutex_destroy(&group.mutex);
        kaio_process_config = nullptr;
        // The block outlives the fixture, and its pointers to the VP and the class would otherwise
        // be left dangling.
        mt_tls().mt = {};
        mt_tls().mt_kaio = {};
        mcb->class_table = mcb->vp_ring = 0;
    }

    kaio_request request(int kind, int64_t offset, int length, uint8_t *buffer)
    {
        kaio_request r{};
        r.kind = kind;
        r.chunk = &chunk;
        // The generation is copied when the request is made; raising the chunk's own afterwards
        // makes the request stale.
        r.generation = chunk.generation;
        r.buffer = buffer;
        r.length = length;
        r.offset = offset;
        r.group = &group;
        return r;
    }

    // Issues the request's call (reads of a combined buffer go into its data) and tracks it.
    void issue(kaio_op &op, kaio_request &r, kaio_bb *bb = nullptr, int length = 0)
    {
        op = {};
        op.request = &r;
        op.bb = bb;
        // A length of 0 means the request's own; a combined read passes the larger length of its
        // buffer.
        op.requested = length ? length : r.length;
        op.offset = static_cast<uint32_t>(r.offset);
        // Tracked before the system call, so that an operation which finishes at once is already
        // known to the poll.
        kaio_track(&op);
        auto *overlapped = reinterpret_cast<OVERLAPPED *>(&op);
        BOOL done = r.kind == KAIO_WRITE
                        ? WriteFile(file, r.buffer, op.requested, nullptr, overlapped)
                        : ReadFile(file, bb ? bb->data : r.buffer, op.requested, nullptr,
                                   overlapped);
        // Success means that the transfer finished at once, ERROR_IO_PENDING that it is under way;
        // other errors fail the test. In both good cases the op and its buffer must live until a
        // poll has completed them.
        ASSERT_TRUE(done || GetLastError() == ERROR_IO_PENDING) << GetLastError();
    }

    // Writes the file through the kernel-I/O path: page i holds the byte 'a' + i.
    void write_pages(int pages)
    {
        std::vector<uint8_t> data(pages * page);
        // Integer division gives the page: byte 1,023 is still 'a', byte 1,024 is the first 'b'.
        for (int i = 0; i < pages * page; i++)
            data[i] = static_cast<uint8_t>('a' + i / page);
        // Set before the issue, because each completion counts it down.
        group.outstanding = 1;
        kaio_request r = request(KAIO_WRITE, 0, pages * page, data.data());
        kaio_op op;
        issue(op, r);
        // The data and the op are local, so the write has to be completed before this function
        // returns.
        ASSERT_EQ(kaio_poll(nullptr, 1), 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.bytes, pages * page);
        kaio_group_reset(&group);
    }

    const mt_kaio_thread_state &kaio() { return mt_tls().mt_kaio; }

    test::Installation site;
    test::SimulatedServer server;
    uint32_t class_table[MT_MAX_CLASSES] = {};
    mt_vpclass vpclass = {};
    mt_vp vp = {};
    mt_tcb sleeper = {};
    kaio_config config = {};
    kaio_chunk chunk = {1, 1, 1};
    kaio_group group = {};
    std::string path;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TEST_F(Kaio, AShortTransferIsAnErrorAndFullOnesAreCounted)
{
    write_pages(4);
    // One write of four pages counts as a single operation, while pages and bytes are counted by
    // size: 4 pages, 4,096 bytes.
    EXPECT_EQ(kaio().stats.writes, 1u);
    EXPECT_EQ(kaio().stats.pages_written, 4u);
    EXPECT_EQ(chunk.write_bytes, 4u * page);

    // 4,096 bytes are there; 8,192 asked for
    std::vector<uint8_t> buffer(8192);
    group.outstanding = 2;
    kaio_request full = request(KAIO_READ, 0, 4096, buffer.data());
    kaio_request short_read = request(KAIO_READ, 0, 8192, buffer.data());
    kaio_op ops[2];
    issue(ops[0], full);
    issue(ops[1], short_read);
    ASSERT_EQ(kaio_poll(nullptr, 1), 0);
    // The first poll may find one read finished or both, so a second is made only while something
    // is outstanding.
    if (kaio().outstanding) {
        ASSERT_EQ(kaio_poll(nullptr, 1), 0);
    }
    EXPECT_EQ(kaio().outstanding, 0);
    EXPECT_EQ(kaio().count, 0);
    // The op keeps the number of bytes that really came, while the request that asked for 8,192
    // reports -1 and an error.
    EXPECT_EQ(ops[1].transferred, 4096u);
    EXPECT_EQ(ops[1].error, KAIO_EIO);
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.bytes, 4096);
    EXPECT_EQ(short_read.status, KAIO_EIO);
    EXPECT_EQ(short_read.bytes, -1);
    // The write of write_pages and the two reads make three. Only the sum is checked, since how
    // they divide depends on timing.
    EXPECT_EQ(kaio().first_done + kaio().later_done, 3u);
    EXPECT_EQ(group.state, KAIO_GROUP_DONE);
    // A failed request counts as done too: two done, one of them with an error.
    EXPECT_EQ(group.done, 2);
    EXPECT_EQ(group.errors, 1);
    EXPECT_EQ(group.first_error, KAIO_EIO);
    EXPECT_EQ(kaio().stats.reads, 2u);
}

TEST_F(Kaio, PollRefusesItsArgumentsAndAnUncountedKindStaysOutOfTheStatistics)
{
    int dummy = 0;
    EXPECT_EQ(kaio_poll(&dummy, 0), -1);
    EXPECT_EQ(mt_tls().nt_errno, 22);
    // Of the negative waits, -2 is refused but -1 is accepted, and succeeds here with nothing
    // outstanding.
    EXPECT_EQ(kaio_poll(nullptr, -2), -1);
    EXPECT_EQ(kaio_poll(nullptr, -1), 0);

    kaio_request r = request(KAIO_UNCOUNTED, 0, 100, nullptr);
    r.group = nullptr;
    // Called directly, without a system call or a group, so that only the bookkeeping of the
    // request's kind is tested.
    kaio_complete(&r, 0, nullptr, 0, 100);
    EXPECT_EQ(r.bytes, 100);
    EXPECT_EQ(kaio().stats.operations, 0u);
    EXPECT_EQ(chunk.reads, 0u);
}

// A combined read of pages 0 to 3 serving requests for pages 0, 1 and 2; the file holds `pages`.
TEST_F(Kaio, ACombinedReadHandsEachRequestOnlyTheBytesReallyRead)
{
    struct Case {
        int pages;              // in the file
        int expected_bytes[3];  // of the requests
        int expected_status[3];
    };
    const Case cases[] = {
        {4, {page, page, page}, {0, 0, 0}},
        {2, {page, page, -1}, {0, 0, KAIO_EIO}}, // the third page was never read
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        // The file is cut to nothing first. Otherwise the four pages of the first case would still
        // be there in the second, and its read would not be short.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        write_pages(c.pages);
        // Cleared after the write, so that the counts below come from the combined read alone.
        mt_tls().mt_kaio.stats = {};
        // Two fillers tell the outcomes apart: an 'x' in a request's buffer would be a page copied
        // without having been read, a '?' is one never copied.
        std::vector<uint8_t> data(4 * page, 'x');
        uint8_t buffers[3][page];
        std::memset(buffers, '?', sizeof buffers);
        kaio_request r[3];
        for (int i = 0; i < 3; i++)
            r[i] = request(KAIO_READ, i * page, page, buffers[i]);
        r[0].next = &r[1];
        r[1].next = &r[2];
        // Four pages are read for three requested, which leaves one page of read-ahead.
        kaio_bb bb{data.data(), 4 * page, 3 * page, &r[0], nullptr};
        group.outstanding = 3;
        group.thread = &sleeper;
        sleeper.state = MT_SLEEPING;
        kaio_op op;
        issue(op, r[0], &bb, 4 * page);
        ASSERT_EQ(kaio_poll(nullptr, 1), 0);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(r[i].bytes, c.expected_bytes[i]) << i;
            EXPECT_EQ(r[i].status, c.expected_status[i]) << i;
            // In the two-page case the third request has -1 bytes, so its buffer must still hold
            // '?'. The first and last bytes are compared to catch a page copied only in part.
            const uint8_t expected = r[i].bytes > 0 ? 'a' + i : '?';
            EXPECT_EQ(buffers[i][0], expected) << i;
            EXPECT_EQ(buffers[i][page - 1], expected) << i;
        }
        // One page in both cases, even when the file ends after two: the count follows what was
        // asked for, not what arrived.
        EXPECT_EQ(kaio().stats.read_ahead_pages, 1u);
        EXPECT_EQ(kaio().stats.read_ahead_reads, 1u);
        EXPECT_EQ(sleeper.state, MT_READY);
        EXPECT_EQ(config.free_bbs.head, &bb);
        // The completion put the combined buffer on the free list, but it is local to this round,
        // so it is taken off before it goes away.
        config.free_bbs.head = nullptr;
        kaio_group_reset(&group);
    }
}

TEST_F(Kaio, AGroupOfThreeWakesItsThreadOnlyAtTheThirdWithTheBoostOfWaitKind4)
{
    write_pages(3);
    kaio_group_reset(&group);
    group.outstanding = 3;
    group.thread = &sleeper;
    group.wait_kind = KAIO_WAIT_BOOSTED;
    uint8_t buffers[3][page];
    kaio_request r[3];
    kaio_op ops[3];
    for (int i = 0; i < 3; i++) {
        r[i] = request(KAIO_READ, i * page, page, buffers[i]);
        // Each read is issued and completed before the next, so the group counts down 2, 1, 0 and
        // the sleeper may become ready only at the last.
        issue(ops[i], r[i]);
        ASSERT_EQ(kaio_poll(nullptr, 1), 0);
        EXPECT_EQ(r[i].bytes, page);
        EXPECT_EQ(buffers[i][0], 'a' + i);
        EXPECT_EQ(group.outstanding, 2 - i);
        EXPECT_EQ(sleeper.state, i < 2 ? MT_SLEEPING : MT_READY) << i;
    }
    EXPECT_EQ(group.state, KAIO_GROUP_DONE);
    // The boost raises the priority from 2 to 3, and the thread is queued under the raised one.
    EXPECT_EQ(sleeper.priority, 3);
    EXPECT_EQ(vp.queues[3].head, &sleeper);
}

TEST_F(Kaio, ARequestOnAReopenedChunkFailsWithBadDescriptorAndIsNotCounted)
{
    write_pages(1);
    const uint32_t reads_before = chunk.reads;
    uint8_t buffer[page];
    group.outstanding = 1;
    kaio_request r = request(KAIO_READ, 0, page, buffer);
    // Raised after the request was made, as if the chunk had been reopened. The read itself can
    // still succeed; the request fails because the generations differ.
    chunk.generation++;
    kaio_op op;
    issue(op, r);
    ASSERT_EQ(kaio_poll(nullptr, 1), 0);
    EXPECT_EQ(r.status, KAIO_EBADF);
    EXPECT_EQ(r.bytes, -1);
    EXPECT_EQ(chunk.reads, reads_before);
    EXPECT_EQ(group.first_error, KAIO_EBADF);
}

struct Called {
    int calls = 0;
    // The callback is expected to get 0 or -1, so 99 shows that no result was stored.
    int result = 99;
    int state = 0;
};

void record_callback(kaio_group *group, int result, void *user, intptr_t extra)
{
    auto *called = static_cast<Called *>(user);
    called->calls++;
    called->result = result;
    // Kept from inside the callback, because the test is about the group's state at that moment.
    called->state = group->state;
    EXPECT_EQ(extra, 42);
}

TEST_F(Kaio, ACallbackGroupCallsBackOnceResetWhenAllWentWell)
{
    write_pages(2);
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        Called called;
        kaio_group_reset(&group);
        group.outstanding = 2;
        group.callback = record_callback;
        group.user = &called;
        group.extra = 42;
        uint8_t buffers[2][page];
        kaio_request r[2];
        kaio_op ops[2];
        for (int i = 0; i < 2; i++) {
            // In the failing round the second request asks for 2,048 bytes at offset 1,024 of a
            // 2,048-byte file; only 1,024 are there, so it ends as a short read.
            r[i] = request(KAIO_READ, i * page, fail && i ? 2 * page : page, buffers[i]);
            issue(ops[i], r[i]);
        }
        ASSERT_EQ(kaio_poll(nullptr, 1), 0);
        if (kaio().outstanding) {
            ASSERT_EQ(kaio_poll(nullptr, 1), 0);
        }
        EXPECT_EQ(called.calls, 1);
        EXPECT_EQ(called.result, fail ? -1 : 0);
        // After success the group is already reset when the callback runs; after a failure it is
        // still in its done state.
        EXPECT_EQ(called.state, fail ? KAIO_GROUP_DONE : KAIO_GROUP_IDLE);
    }
}

TEST_F(Kaio, SlotsInUseAreFoundAndASetOfSubRequestsIsReleased)
{
    kaio_chunk slots[3] = {{1, 2, 1}, {0, 2, 1}, {3, 4, 1}};
    config.slots = slots;
    config.slot_count = 3;
    // A null configuration stands for the process's own, which the fixture set to config. Slot 1,
    // whose first field is 0, is not found, nor are the indexes 3 and -1 outside the table.
    EXPECT_EQ(kaio_slot(nullptr, 0, 0), &slots[0]);
    EXPECT_EQ(kaio_slot(&config, 1, 0), nullptr);
    EXPECT_EQ(kaio_slot(&config, 2, 1), &slots[2]);
    EXPECT_EQ(kaio_slot(&config, 3, 0), nullptr);
    EXPECT_EQ(kaio_slot(&config, -1, 0), nullptr);

    group.references = 2;
    group.thread = &sleeper;
    kaio_request subs[2] = {request(KAIO_READ, 0, page, nullptr),
                            request(KAIO_READ, page, page, nullptr)};
    subs[1].chunk = &slots[2];
    subs[1].generation = 0; // reopened since
    kaio_descriptor set{2, 2, subs, {}};
    kaio_group owner{};
    owner.flags = KAIO_GROUP_BUSY;
    owner.descriptor = &set;
    // One stale sub-request makes the release fail, yet the busy flag is cleared. The group goes
    // from two references to one, so its thread sleeps on.
    EXPECT_EQ(kaio_group_release(&owner), -1);
    EXPECT_EQ(owner.flags, 0u);
    EXPECT_EQ(subs[1].status, KAIO_EBADF);
    EXPECT_EQ(group.references, 1);
    EXPECT_EQ(sleeper.state, MT_SLEEPING);
    // The first release marked this sub-request as failed, so its chunk, generation and result are
    // made good by hand before the second try.
    subs[1].chunk = &chunk;
    subs[1].generation = chunk.generation;
    subs[1].status = 0;
    subs[1].bytes = page;
    owner.flags = KAIO_GROUP_BUSY;
    group.references = 2;
    EXPECT_EQ(kaio_group_release(&owner), 0);
    // With both sub-requests in order the two references are dropped, and reaching zero wakes the
    // thread.
    EXPECT_EQ(group.references, 0);
    EXPECT_EQ(sleeper.state, MT_READY);
}

} // namespace
