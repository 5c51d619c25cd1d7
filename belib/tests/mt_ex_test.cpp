// Exception frames on a hand-made thread of this process: catching by kind, the frame stack's
// growth and popping, refusals that nothing catches, and a throw caught on another stack, which
// arrives as the operating-system exception.
#include "belib/belib.h"
#include "belib/tests/captured_stderr.h"
#include "oslib/oslib.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <csetjmp>
#include <thread>

#include <windows.h>

using testing::HasSubstr;

namespace
{

// Builds by hand the thread state that the exception code looks up through mt_tls: a block that
// points to this object's own vp, thread and stack context. Tests change thread.context to act as
// if running on another stack.
struct Frames : testing::Test {
    Frames()
    {
        site.copy_product_data();
        mt_thread_block &block = mt_tls().mt;
        block = {};
        block.vp = &vp;
        block.thread = &thread;
        thread.id = 7;
        thread.context = &stack;
        // Reports are printed, so the tests can capture them from standard error, and start no
        // program.
        mt_shm_global->fail_flags = MT_REPORT_PRINT | MT_REPORT_NO_PROGRAM;
        mt_shm_global->warn_flags = MT_REPORT_PRINT | MT_REPORT_NO_PROGRAM;
    }
    ~Frames() override
    {
        // The frame array goes while the server member still exists, since members are destroyed
        // after this body. The block is then cleared because it points into this object.
        mt_ex_stack_free(&thread);
        mt_tls().mt = {};
    }

    // ex_base and ex_next are addresses, not indexes, so their distance is divided by the frame
    // size.
    uint32_t depth() const { return (thread.ex_next - thread.ex_base) / sizeof(mt_ex_frame); }

    test::Installation site;
    test::SimulatedServer server;
    mt_vp vp = {};
    mt_tcb thread = {};
    mt_context stack = {}, other_stack = {};
};

// Which frame of an outer and an inner region catches a throw; "none" when it went past both.
std::string caught_by(int32_t outer, int32_t inner, int32_t thrown)
{
    // MT_EX_ENTER comes back a second time, with a nonzero value, when a throw lands in its frame.
    // Locals that live across such a jump have to be volatile to keep a defined value.
    mt_ex_frame *volatile entered;
    if (MT_EX_ENTER(entered, outer, 0)) {
        // The throw has already dropped the inner frame, but the catching one stays on the stack
        // until its own end call.
        mt_ex_end(outer);
        return "outer";
    }
    {
        mt_ex_frame *volatile inner_entered;
        if (MT_EX_ENTER(inner_entered, inner, 0)) {
            // Ends go from the inside out with the kinds used on entry, because an end whose kind
            // differs from the top frame's is itself thrown as an error.
            mt_ex_end(inner);
            mt_ex_end(outer);
            return "inner";
        }
        // Returns when neither frame takes the kind; both are then still in place and are ended in
        // the usual order.
        mt_ex_throw(thrown, "thrown", nullptr);
        mt_ex_end(inner);
    }
    mt_ex_end(outer);
    return "none";
}

TEST_F(Frames, AFrameCatchesItsKindOrEveryKindAndTheWalkGoesOnBelowOthers)
{
    struct Case {
        int32_t outer, inner, thrown;
        const char *caught;
    } const cases[] = {
        {MT_EX_USR, MT_EX_ANY, MT_EX_USR, "inner"},
        {MT_EX_USR, MT_EX_BE, MT_EX_USR, "outer"},
        {MT_EX_ANY, MT_EX_BE, MT_EX_OS, "outer"},
        {MT_EX_BE, MT_EX_BE, MT_EX_BE, "inner"},
        // A kind outside 1..3 is thrown as an error of the runtime.
        {MT_EX_USR, MT_EX_BE, 9, "inner"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(caught_by(c.outer, c.inner, c.thrown), c.caught)
            << c.outer << " " << c.inner << " " << c.thrown;
        // Whichever way a case ends, no frame may be left, or the next case would throw into a
        // stale one.
        EXPECT_EQ(depth(), 0u);
    }
    // The last case threw kind 9, which became a BE error, and its kind and text can still be read
    // after the frames have ended.
    EXPECT_EQ(mt_ex_caught_kind(), MT_EX_BE);
    EXPECT_STREQ(mt_ex_caught_text(), "mt_ex_throw: invalid exception");
    // A rethrow of the caught text.
    mt_ex_frame *volatile entered;
    // The text passed is the one from the last catch, so it has to survive being thrown a second
    // time.
    if (MT_EX_ENTER(entered, MT_EX_BE, 0) == 0)
        mt_ex_throw(MT_EX_BE, mt_ex_caught_text(), nullptr);
    EXPECT_STREQ(mt_ex_caught_text(), "mt_ex_throw: invalid exception");
    mt_ex_end(MT_EX_BE);
}

TEST_F(Frames, TheArrayGrowsByOneFrameAndTheCatchingFrameStaysUntilItsEnd)
{
    mt_ex_frame *volatile outer;
    // Changed after the jump, hence volatile; the check below shows that the code after the region
    // is reached once.
    volatile int arrivals = 0;
    if (MT_EX_ENTER(outer, MT_EX_USR, MT_EX_REPORT_OS) == 0) {
        EXPECT_EQ(thread.ex_capacity, 1u);
        const mt_ex_frame &frame = *shm_at<mt_ex_frame>(thread.ex_base);
        EXPECT_EQ(frame.kind, MT_EX_USR);
        EXPECT_EQ(frame.flags, MT_EX_REPORT_OS);
        EXPECT_EQ(frame.stack_context, shm_addr_of(&stack));
        mt_ex_frame *volatile inner;
        if (MT_EX_ENTER(inner, MT_EX_BE, 0) == 0) {
            EXPECT_EQ(thread.ex_capacity, 2u);
            EXPECT_EQ(depth(), 2u);
            // The inner BE frame doesn't take a USR throw, so the walk drops it and goes on to the
            // outer frame.
            mt_ex_throw(MT_EX_USR, "region text", nullptr);
        }
        FAIL() << "the throw came back";
    }
    arrivals = arrivals + 1;
    EXPECT_EQ(arrivals, 1);
    // The inner frame is gone and the catching one remains. Its text is read through ex_base
    // afresh, since the array has grown since the first look.
    ASSERT_EQ(depth(), 1u);
    EXPECT_STREQ(shm_at<char>(shm_at<mt_ex_frame>(thread.ex_base)->text), "region text");
    EXPECT_EQ(mt_ex_end(MT_EX_USR), 0);
    EXPECT_EQ(depth(), 0u);
    // Popping gives no room back: the capacity stays at the deepest nesting reached.
    EXPECT_EQ(thread.ex_capacity, 2u);
}

TEST_F(Frames, AMismatchedEndIsThrownToTheFrameBelow)
{
    mt_ex_frame *volatile outer;
    if (MT_EX_ENTER(outer, MT_EX_BE, 0) == 0) {
        mt_ex_frame *volatile inner;
        // Ending a USR frame as OS throws a BE error. The USR frame can't take it, so it is
        // dropped and the outer BE frame catches.
        if (MT_EX_ENTER(inner, MT_EX_USR, 0) == 0)
            mt_ex_end(MT_EX_OS);
        FAIL() << "the mismatch was not thrown";
    }
    EXPECT_STREQ(mt_ex_caught_text(), "mt_ex_end: Exception mismatch");
    EXPECT_EQ(depth(), 1u);
    mt_ex_end(MT_EX_BE);
}

// Refusals that no frame catches are reported and leave the stack as it was.
TEST_F(Frames, AThrowThatFindsNoFrameIsReportedAndReturns)
{
    struct Case {
        const char *text;
        std::function<int()> operation;
    } const cases[] = {
        {"mt_ex_end: Exception stack empty", [] { return mt_ex_end(MT_EX_USR); }},
        {"mt_ex_setup: invalid exception", [] { return mt_ex_setup(5, 0); }},
        {"mt_ex_setup: invalid exception", [] { return mt_ex_setup(MT_EX_NONE, 0); }},
        {"Context: uncaught",
         [] {
             // A throw that nothing catches returns to its caller; the -1 comes from the lambda,
             // so that the loop can check all cases alike.
             mt_ex_throw(MT_EX_USR, "uncaught", nullptr);
             return -1;
         }},
    };
    for (const Case &c : cases) {
        // Both addresses are noted because a refusal may neither push or pop a frame nor move the
        // array.
        const uint32_t base = thread.ex_base, next = thread.ex_next;
        int result = 0;
        const std::string log = test::stderr_of([&] { result = c.operation(); });
        EXPECT_EQ(result, -1) << c.text;
        EXPECT_THAT(log, HasSubstr("No Exception Handler")) << c.text;
        EXPECT_THAT(log, HasSubstr(c.text));
        EXPECT_THAT(log, HasSubstr("r:\\belib\\mtex.c Line: 323")) << log;
        EXPECT_EQ(thread.ex_base, base);
        EXPECT_EQ(thread.ex_next, next);
    }
    // A mismatch with only a frame of another kind below: nothing is popped.
    mt_ex_frame *volatile entered;
    if (MT_EX_ENTER(entered, MT_EX_OS, 0) == 0) {
        // The mismatch is thrown as a BE error and the OS frame doesn't take it. That frame has to
        // stay, so that the correct end further down still succeeds.
        const std::string log = test::stderr_of([] { EXPECT_EQ(mt_ex_end(MT_EX_USR), -1); });
        EXPECT_THAT(log, HasSubstr("Context: mt_ex_end: Exception mismatch"));
        EXPECT_EQ(depth(), 1u);
        EXPECT_EQ(mt_ex_end(MT_EX_OS), 0);
    }
}

// Only OS throws caught by a reporting frame are reported, from here or from the record's place,
// and of the records only those of kind 1.
TEST_F(Frames, OsThrowsCaughtByAReportingFrameAreReportedAsWarnings)
{
    // The two records differ in their first member alone, so that kind decides whether a report
    // appears.
    const mt_exception_record reported{1, 0xC0000005, 0, 0x401234, 0x22ff00, 0x22fe00};
    const mt_exception_record other{3, 0xC0000005, 0, 0x401234, 0x22ff00, 0x22fe00};
    struct Case {
        uint32_t flags;
        int32_t kind;
        const mt_exception_record *record;
        // Without a record the report names the source line of the throw; with one it gives the
        // record's address, 0x401234.
        const char *place; // null: no report
    } const cases[] = {
        {MT_EX_REPORT_OS, MT_EX_OS, nullptr, "r:\\belib\\mtex.c Line: 246"},
        {MT_EX_REPORT_OS, MT_EX_OS, &reported, "Exception at Addr: 0x401234"},
        {MT_EX_REPORT_OS, MT_EX_OS, &other, nullptr},
        {MT_EX_REPORT_OS, MT_EX_USR, nullptr, nullptr},
        {0, MT_EX_OS, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        mt_ex_frame *volatile entered;
        if (MT_EX_ENTER(entered, MT_EX_ANY, c.flags) == 0) {
            testing::internal::CaptureStderr();
            mt_ex_throw(c.kind, "access", c.record);
        }
        // The capture starts inside the region and is read here because the throw jumps over the
        // rest of the block. Every case reaches this line through the catch, as the frame takes
        // any kind.
        const std::string log = testing::internal::GetCapturedStderr();
        mt_ex_end(MT_EX_ANY);
        if (!c.place) {
            EXPECT_EQ(log, "") << c.kind << " " << c.flags;
            continue;
        }
        EXPECT_THAT(log, HasSubstr("Exception Caught. Type: MT_EX_OS, Context: access"));
        EXPECT_THAT(log, HasSubstr(c.place));
    }
}

// A throw out of the suspension check lands in the suspension's own frame: with 0x40 the thread is
// suspended (and resumed here), the frame popped.
TEST_F(Frames, AThrowOutOfTheSuspensionCheckForcesTheSuspension)
{
    // The suspending thread can't resume itself, so a second thread waits for bit 0x4000 and
    // clears it. Access is atomic because both threads use the flags at the same time.
    std::thread resumer([] {
        while (!(std::atomic_ref(mcb->flags).load() & 0x4000))
            Sleep(1);
        std::atomic_ref(mcb->flags).fetch_and(~0x4000u);
    });
    // Starts at 1, so the 0 checked below must come from the call.
    uint32_t added = 1;
    const std::string log = test::stderr_of([&] {
        added = mt_suspend_checked(MT_REPORT_CHECK_SUSPEND, [](char *) {
            // The throw leaves the check before its return, so the 1 is not what brings about the
            // suspension.
            mt_ex_throw(MT_EX_USR, "check", nullptr);
            return 1;
        });
    });
    resumer.join();
    EXPECT_EQ(added, 0u);
    EXPECT_THAT(log, HasSubstr("Recursion in thread suspension has forced engine termination"));
    EXPECT_THAT(log, HasSubstr("is suspended"));
    // Shows that the suspension's own frame caught the throw, since an uncaught one would have
    // been reported with this text.
    EXPECT_THAT(log, testing::Not(HasSubstr("No Exception Handler")));
    EXPECT_EQ(depth(), 0u);
}

// The handler receives nothing but the exception pointers, so its way out and its findings are
// kept in globals.
jmp_buf handler_exit;
DWORD raised_code;
std::string raised_text;
ULONG_PTR raised_record;

LONG CALLBACK note_and_leave(EXCEPTION_POINTERS *pointers)
{
    const EXCEPTION_RECORD &record = *pointers->ExceptionRecord;
    // A vectored handler sees every exception of the process; those with another code are passed
    // on untouched.
    if (record.ExceptionCode != MT_EX_OS_CODE)
        return EXCEPTION_CONTINUE_SEARCH;
    raised_code = record.ExceptionCode;
    // The text is copied while the exception is being handled. The second parameter is the address
    // of the thrower's record, kept for comparison.
    raised_text = reinterpret_cast<const char *>(record.ExceptionInformation[0]);
    raised_record = record.ExceptionInformation[1];
    EXPECT_EQ(record.ExceptionFlags & EXCEPTION_NONCONTINUABLE, EXCEPTION_NONCONTINUABLE);
    EXPECT_EQ(record.NumberParameters, 2u);
    // The exception can't be continued, so the handler leaves by jumping back to the test's setjmp
    // instead of returning.
    longjmp(handler_exit, 1);
}

TEST_F(Frames, AFrameOfAnotherStackIsReachedThroughTheOsException)
{
    mt_ex_frame *volatile entered;
    if (MT_EX_ENTER(entered, MT_EX_USR, 0)) {
        FAIL() << "jumped to a frame of another stack";
        return;
    }
    // The frame has recorded the stack it was entered on. With another current context the throw
    // can't jump there and raises the operating-system exception instead.
    thread.context = &other_stack;
    const mt_exception_record record{3, 0xC0000005, 0, 0, 0, 0};
    void *handler = AddVectoredExceptionHandler(1, note_and_leave);
    if (setjmp(handler_exit) == 0) {
        mt_ex_throw(MT_EX_USR, "other stack", &record);
        // ADD_FAILURE goes on where FAIL would return, so the handler is still removed and the
        // context put back.
        ADD_FAILURE() << "the throw returned";
    }
    RemoveVectoredExceptionHandler(handler);
    thread.context = &stack;
    EXPECT_EQ(raised_code, MT_EX_OS_CODE);
    EXPECT_EQ(raised_text, "other stack");
    EXPECT_EQ(raised_record, reinterpret_cast<ULONG_PTR>(&record));
    // The throw has chosen its frame and stored the kind, but the frame is still on the stack and
    // has to be ended here as after any catch.
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(mt_ex_caught_kind(), MT_EX_USR);
    mt_ex_end(MT_EX_USR);
}

} // namespace
