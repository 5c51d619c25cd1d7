// The context switch of user-level threads, for i686 Windows.
//
// A context holds what a called function must keep (ebx, esi, edi, ebp, esp, flags), the scratch
// registers and selectors for whoever reads a dump, and the three words of the thread information
// block that the system's exception dispatch reads: the handler chain head (fs:0), the stack base
// (fs:4) and the stack limit (fs:8). Carrying them with the thread makes an exception raised on a
// user-level stack be dispatched along that stack's handlers and within its bounds.
//
// Offsets: 0 eip, 4 esp, 8 ebp, 12 eax, 16 ebx, 20 ecx, 24 edx, 28 esi, 32 edi, 36 eflags,
// 40 cs, 44 ds, 48 es, 52 fs, 56 gs, 60 ss, 64 chain, 68 base, 72 limit.

    .text

// Saves the caller's state into the context at eax, to be resumed at `resume` with the stack as
// it is here (the caller's return address on top).
.macro SAVE_CONTEXT resume
    movl    $\resume, 0(%eax)
    movl    %esp, 4(%eax)
    movl    %ebp, 8(%eax)
    movl    $0, 12(%eax)
    movl    %ebx, 16(%eax)
    movl    %ecx, 20(%eax)
    movl    %edx, 24(%eax)
    movl    %esi, 28(%eax)
    movl    %edi, 32(%eax)
    pushfl
    popl    36(%eax)
    movw    %cs, 40(%eax)
    movw    %ds, 44(%eax)
    movw    %es, 48(%eax)
    movw    %fs, 52(%eax)
    movw    %gs, 56(%eax)
    movw    %ss, 60(%eax)
    movl    %fs:0, %ecx
    movl    %ecx, 64(%eax)
    movl    %fs:4, %ecx
    movl    %ecx, 68(%eax)
    movl    %fs:8, %ecx
    movl    %ecx, 72(%eax)
.endm

// Gives the thread information block the exception words of the context at edx.
.macro LOAD_EXCEPTION_WORDS
    movl    64(%edx), %ecx
    movl    %ecx, %fs:0
    movl    68(%edx), %ecx
    movl    %ecx, %fs:4
    movl    72(%edx), %ecx
    movl    %ecx, %fs:8
.endm

// Resumes the context at edx; does not return.
    .p2align 4
restore_context:
    LOAD_EXCEPTION_WORDS
    movl    8(%edx), %ebp
    movl    16(%edx), %ebx
    movl    28(%edx), %esi
    movl    32(%edx), %edi
    movl    12(%edx), %eax
    movl    20(%edx), %ecx
    movl    4(%edx), %esp
    pushl   36(%edx)
    popfl
    pushl   0(%edx)
    movl    24(%edx), %edx
    ret

// void mt_context_swap(mt_context *from, mt_context *to)
    .globl  _mt_context_swap
    .def    _mt_context_swap; .scl 2; .type 32; .endef
    .p2align 4
_mt_context_swap:
    movl    4(%esp), %eax
    movl    8(%esp), %edx
    SAVE_CONTEXT swap_resumed
    jmp     restore_context
swap_resumed:
    ret

// void mt_context_start(mt_context *from, mt_context *to): the first run of a thread. The new
// stack's top word is the address of the context that the thread then resumes.
    .globl  _mt_context_start
    .def    _mt_context_start; .scl 2; .type 32; .endef
    .p2align 4
_mt_context_start:
    movl    4(%esp), %eax
    movl    8(%esp), %edx
    SAVE_CONTEXT swap_resumed
    LOAD_EXCEPTION_WORDS
    movl    4(%edx), %esp
    // falls through

// The resume address of a thread's first context.
    .globl  _mt_context_boot
    .def    _mt_context_boot; .scl 2; .type 32; .endef
_mt_context_boot:
    call    _mt_thread_start_hook
    movl    (%esp), %edx
    jmp     restore_context

// void mt_handler_chain_reset(void): an empty exception-handler chain.
    .globl  _mt_handler_chain_reset
    .def    _mt_handler_chain_reset; .scl 2; .type 32; .endef
    .p2align 4
_mt_handler_chain_reset:
    movl    $-1, %fs:0
    ret

// uint32_t mt_test_and_set(volatile uint32_t *word)
    .globl  _mt_test_and_set
    .def    _mt_test_and_set; .scl 2; .type 32; .endef
    .p2align 4
_mt_test_and_set:
    movl    4(%esp), %edx
    movl    $1, %eax
    xchgl   %eax, (%edx)
    ret
