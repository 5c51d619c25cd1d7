/*
 * Checks that nt_kill only queues a signal and that the handler runs when the target thread calls
 * nt_signal_dispatch, while nt_ctrl_handler runs it within its own call. The handler note appends
 * to delivered, which the tests that read it share and clear first. Settings outlast a test, so
 * the console test needs signal 2 to be untouched before it.
 */
#include "oslib/oslib.h"

#include <windows.h>

#include <gmock/gmock.h>

#include <thread>

namespace
{

std::vector<int> delivered;

void note(int signal)
{
    delivered.push_back(signal);
}

TEST(NtSignal, ReturnsThePreviousSetting)
{
    EXPECT_EQ(nt_signal(15, note), NT_SIG_DFL);
    EXPECT_EQ(nt_signal(15, NT_SIG_IGN), note);
    EXPECT_EQ(nt_signal(15, NT_SIG_DFL), NT_SIG_IGN);
    EXPECT_EQ(nt_signal(15, NT_SIG_DFL), NT_SIG_DFL);
    EXPECT_EQ(nt_signal(50, note), NT_SIG_ERR);
}

TEST(NtSignal, IsDeliveredWhenTheThreadAsks)
{
    nt_signal_dispatch();
    delivered.clear();
    for (const int signal : {0, 10, 11})
        nt_signal(signal, note);
    nt_signal(7, NT_SIG_IGN);
    // Only 11 and 10 reach note: 0 is a mere probe although note is set for it, 7 is ignored, and
    // 4 and 500 have no handler. The second dispatch finds nothing left to deliver.
    for (const int signal : {11, 0, 7, 4, 500, 10})
        ASSERT_EQ(nt_kill(nt_thread_id(), signal), 0);

    EXPECT_TRUE(delivered.empty());
    nt_signal_dispatch();
    nt_signal_dispatch();
    EXPECT_THAT(delivered, testing::ElementsAre(11, 10));
}

TEST(NtSignal, ProbeFailsOnceTheThreadHasEnded)
{
    uint32_t id;
    std::thread([&] {
        nt_signal_dispatch();
        id = nt_thread_id();
        EXPECT_EQ(nt_kill(id, 0), 0);
    }).join();
    EXPECT_EQ(nt_kill(id, 0), -1);
    EXPECT_EQ(tls_block.nt_errno, NT_ESRCH);
}

TEST(NtCtrlHandler, HandlesInterruptsOnceSignalTwoHasBeenSet)
{
    delivered.clear();
    EXPECT_FALSE(nt_ctrl_handler(CTRL_C_EVENT));
    // Even the default counts as set, so the close event is now handled, without a call to note.
    nt_signal(NT_SIGINT, NT_SIG_DFL);
    EXPECT_TRUE(nt_ctrl_handler(CTRL_CLOSE_EVENT));
    nt_signal(NT_SIGINT, note);
    EXPECT_TRUE(nt_ctrl_handler(CTRL_BREAK_EVENT));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(nt_ctrl_handler(CTRL_SHUTDOWN_EVENT));
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::StartsWith("Control Shutdown Event Handler Called\n: w32ec="));
    EXPECT_THAT(delivered, testing::ElementsAre(2));
}

} // namespace
