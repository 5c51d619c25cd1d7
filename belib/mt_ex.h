// Exception frames: protected regions of server threads.
//
// A region pushes a frame onto its thread's exception stack (an array in the global pool that
// follows the thread from VP to VP) and saves a jump buffer in it; a throw of a kind the frame
// catches, anywhere below it on the same stack, long-jumps back to the region. A throw caught on
// another stack becomes the operating-system exception MT_EX_OS_CODE for that stack's handlers;
// one that nothing catches is reported as an assertion failure and returns to the thrower.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

enum mt_ex_kind : int32_t {
    MT_EX_NONE = 0,
    MT_EX_OS = 1,  // an operating-system exception turned into a throw
    MT_EX_BE = 2,  // an error of the runtime itself
    MT_EX_USR = 3, // the application's
    MT_EX_ANY = 4, // a frame of this kind catches every kind
};

constexpr uint32_t MT_EX_REPORT_OS = 0x1; // frame flag: report OS exceptions caught here
constexpr uint32_t MT_EX_OS_CODE = 0xE0100001;
constexpr int32_t MT_EX_POOL_ID = 108;

// The printed name of a kind; "unknown" outside the table.
const char *mt_ex_kind_name(int32_t kind);

struct mt_ex_frame {
    int32_t kind;           // kind handled, 1 to 4
    uint32_t flags;         // MT_EX_REPORT_OS
    uint32_t text;          // context text of the throw being handled, while unwinding
    uint32_t stack_context; // the thread's stack record when the frame was pushed
    int32_t class_index;    // the thread's class when the frame was pushed
    jmp_buf jump;           // the region's saved machine context
};
static_assert(sizeof(jmp_buf) == 64, "the platform's 16-word jump buffer");
static_assert(offsetof(mt_ex_frame, text) == 8 && offsetof(mt_ex_frame, class_index) == 16);
static_assert(offsetof(mt_ex_frame, jump) == 20 && sizeof(mt_ex_frame) == 84);

// Prepares the frame at the top of the current thread's stack; 0, or -1 when the frame was refused
// (the refusal was thrown and found no frame: nothing was touched).
int mt_ex_setup(int32_t kind, uint32_t flags);
// Pops the top frame; 0, or -1 when it was refused as above.
int mt_ex_end(int32_t kind);
// Does not return when the catching frame is on the current stack.
void mt_ex_throw(int32_t kind, const char *text, const void *record);
// 1 when the catching frame belongs to another stack context, 0 when none catches (reported).
int mt_ex_unwind(int32_t kind, const char *text, const void *record);

// Setup and advance of a region's entry: the pushed frame, or null when the setup was refused.
mt_ex_frame *mt_ex_push(int32_t kind, uint32_t flags);

// Enters a protected region: 0 on entry, 1 when a throw arrives. A refused entry runs the region
// unprotected (0) and leaves the stack as it was, so its mt_ex_end must be skipped: `entered`, an
// `mt_ex_frame *volatile` (it must survive the jump), tells.
#define MT_EX_ENTER(entered, kind, flags)                                                          \
    ((entered) = mt_ex_push((kind), (flags)), (entered) != nullptr ? setjmp((entered)->jump) : 0)
// The kind and the text of the last throw caught by the current thread.
int32_t mt_ex_caught_kind();
const char *mt_ex_caught_text();
