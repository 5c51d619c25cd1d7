#include "oslib/oslib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(NtErrno, MapsWin32Codes)
{
    const std::pair<int, std::vector<uint32_t>> table[] = {
        {2, {2, 3, 20, 55, 161, 267}},
        {13, {5, 32, 33, 65}},
        {9, {6}},
        {12, {8, 14, 1453, 1454}},
        {6, {38}},
        {16, {54, 148}},
        {22, {87}},
        {5, {110, 995, 996, 1117}},
        {38, {111}},
        {17, {183}},
        {36, {997}},
        {7, {1455}},
        {14, {1784}},
        {0, {0, 1722}},
    };
    for (const auto &[expected, codes] : table)
        for (const uint32_t code : codes)
            EXPECT_EQ(nt_errno_from_w32(code), expected) << code;
}

TEST(NtErrno, BelongsToItsThread)
{
    tls_block.nt_errno = NT_EBUSY;
    std::thread([] {
        EXPECT_EQ(tls_block.nt_errno, 0);
        tls_block.nt_errno = NT_EIO;
    }).join();
    EXPECT_EQ(tls_block.nt_errno, NT_EBUSY);
}

TEST(NtExitDeathTest, FlushesStreamsAndSkipsExitHandlers)
{
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::atexit([] { std::_Exit(9); });
            std::fputs("half a line", stderr);
            nt_exit(3);
        },
        testing::ExitedWithCode(3), "half a line");
}

TEST(NtPoll, WaitsForItsTimeOut)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(nt_poll(nullptr, 0, 10), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}
