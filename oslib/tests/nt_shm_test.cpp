// The security layer is not started here, so this process is no administrator.
#include "common/win_handle.h"
#include "oslib/oslib.h"

#include <gmock/gmock.h>

namespace
{

constexpr int32_t key = 0x51000001;
constexpr uint32_t size = 0x10000;
constexpr uint32_t address = 0x0A000000;
void *const place = reinterpret_cast<void *>(address);

// Key -4094 gives "T-4094". The spelling has to match the names that nt_shmget uses, or
// foreign_segment and exists would miss its segments.
std::string name_of(int32_t key)
{
    return "T" + std::to_string(key);
}

// A segment as another process would hold it.
kernel_handle foreign_segment(int32_t key)
{
    return kernel_handle(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                            name_of(key).c_str()));
}

bool exists(int32_t key)
{
    return static_cast<bool>(
        kernel_handle(OpenFileMappingA(FILE_MAP_READ, FALSE, name_of(key).c_str())));
}

// The third request passes over the taken -4094 and gets -4093. Each key is removed before the
// next request, yet the count goes on and does not reuse it. The exact numbers hold only if
// nothing in the process has asked for a private key earlier.
TEST(NtShm, PrivateKeysCountUpAndSkipNamesInUse)
{
    const kernel_handle taken = foreign_segment(-4094);
    tls_block.nt_errno = 0;
    for (const int32_t expected : {-4096, -4095, -4093}) {
        EXPECT_EQ(nt_shmget(NT_IPC_PRIVATE, 8192, 0), expected);
        EXPECT_TRUE(exists(expected));
        EXPECT_EQ(nt_shmctl(expected, NT_IPC_RMID, nullptr), 0);
        EXPECT_FALSE(exists(expected));
    }
    EXPECT_EQ(tls_block.nt_errno, 0);
}

TEST(NtShm, AnotherProcessesSegmentIsReachedButReadOnly)
{
    EXPECT_EQ(nt_shmget(key, 0, 0), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_ENOENT);

    const kernel_handle theirs = foreign_segment(key);
    auto *their_view = static_cast<char *>(MapViewOfFile(theirs.get(), FILE_MAP_WRITE, 0, 0, 0));
    their_view[5] = 'x';
    EXPECT_EQ(nt_shm_create(key, size), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_EEXIST);

    // Zero accepts whatever size the segment has. The second pass also shows that a detach leaves
    // the foreign segment open to another attach.
    for (const uint32_t asked_size : {0u, size}) {
        ASSERT_EQ(nt_shmget(key, asked_size, 03660), key);
        ASSERT_EQ(nt_shmat(key, place, 0), place);
        EXPECT_EQ(static_cast<char *>(place)[5], 'x');
        EXPECT_FALSE(nt_shm_writable(place));
        // Tests the real protection of the page, apart from what nt_shm_writable answers.
        EXPECT_TRUE(IsBadWritePtr(place, 1));
        EXPECT_EQ(nt_shmdt(place), 0);
    }
    UnmapViewOfFile(their_view);
}

TEST(NtShm, AttachesAreCounted)
{
    ASSERT_EQ(nt_shmget(key, size, 0), key);
    ASSERT_EQ(nt_shmat(key, place, 0), place);
    ASSERT_EQ(nt_shmat(key, place, 0), place);
    EXPECT_TRUE(nt_shm_writable(place));
    EXPECT_EQ(nt_shmctl(key, NT_IPC_SET, nullptr), -1);

    // Both attaches share one view, so the first detach leaves it mapped. The second unmaps it and
    // the segment goes too, without any NT_IPC_RMID.
    nt_shmdt(place);
    EXPECT_EQ(nt_shm_view_size(place), size);
    nt_shmdt(place);
    EXPECT_EQ(nt_shm_view_size(place), 0u);
    EXPECT_FALSE(exists(key));
    EXPECT_EQ(nt_shmdt(place), 0);
}

TEST(NtShm, NothingIsMappedOverWhatIsThere)
{
    EXPECT_TRUE(nt_shm_range_available(address, 0x20000000));
    ASSERT_TRUE(VirtualAlloc(place, size, MEM_RESERVE, PAGE_NOACCESS));
    // Each range is 0x20000 long. The one from address - size, 0x09FF0000, runs into the
    // reservation; address + size + 1 lies past it but off a 64 KB boundary; 0xFFFF0000 runs over
    // the end of the 32-bit space.
    for (const uint32_t start : {0u, address, address - size, address + size + 1, 0xFFFF0000u})
        EXPECT_FALSE(nt_shm_range_available(start, 2 * size)) << std::hex << start;

    nt_shmget(key, size, 0);
    EXPECT_EQ(nt_shmat(key, place, 0), NT_SHM_FAILED);
    EXPECT_EQ(tls_block.nt_errno, NT_ENOMEM);
    nt_shmctl(key, NT_IPC_RMID, nullptr);
    VirtualFree(place, 0, MEM_RELEASE);
}

TEST(NtShm, TableHoldsFourThousandKeys)
{
    // Wine needs a file descriptor for each mapping, and may not have that many.
    int32_t entered = 0;
    testing::internal::CaptureStdout();
    // After 4000 successes one more key is tried. If the table took it, entered would reach 4001
    // and the comparison below would fail.
    while (entered <= 4000 && nt_shmget(key + entered, 1, 0) != -1)
        entered++;
    const std::string reports = testing::internal::GetCapturedStdout();
    // Saved before the removals, which could overwrite it.
    const int32_t cause = tls_block.nt_errno;
    for (int32_t i = 0; i < entered; i++)
        nt_shmctl(key + i, NT_IPC_RMID, nullptr);

    if (cause != NT_ENOSPC && entered < 4000)
        GTEST_SKIP() << "the system ran out of mappings first";
    EXPECT_EQ(entered, 4000);
    EXPECT_THAT(reports, testing::StartsWith("SMList[] is full: w32ec="));
    EXPECT_THAT(reports, testing::HasSubstr("\nSMList TABLE Out OF SPace: w32ec="));
}

TEST(NtVirtualLock, LocksMappedMemoryAndReportsFailure)
{
    static char pages[8192];
    EXPECT_EQ(NT_VirtualLock(pages, sizeof pages), 1);
    EXPECT_EQ(NT_VirtualUnlock(pages, sizeof pages), 1);

    testing::internal::CaptureStdout();
    // Nothing is mapped at address zero, so the lock fails.
    EXPECT_EQ(NT_VirtualLock(nullptr, size), 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::StartsWith("NT_VirtualLock: w32ec="));
}

} // namespace
