// What the whole OS layer shares: error numbers, the failure report, process exit and waiting.
#pragma once

#include "oslib/tls_block.h"

#include <cstdint>

// Values of tls_block.nt_errno. They follow the Unix numbering, not the C runtime's.
enum : int32_t {
    NT_EPERM = 1,
    NT_ENOENT = 2,
    NT_ESRCH = 3,
    NT_EINTR = 4,
    NT_EIO = 5,
    NT_ENXIO = 6,
    NT_E2BIG = 7,
    NT_EBADF = 9,
    NT_ENOMEM = 12,
    NT_EACCES = 13,
    NT_EFAULT = 14,
    NT_EBUSY = 16,
    NT_EEXIST = 17,
    NT_EINVAL = 22,
    NT_EMFILE = 24,
    NT_ENOSPC = 28,
    NT_EINPROGRESS = 36,
    NT_EPIPE_EOF = 38,
};

// 0 for a code that has no Unix counterpart.
int32_t nt_errno_from_w32(uint32_t w32_error);

// Sets the thread's error number and returns -1.
inline int nt_fail(int32_t error)
{
    tls_block.nt_errno = error;
    return -1;
}

// Repeats a call for as long as it fails (with -1) because it was interrupted.
template <typename Call> auto nt_retry(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != decltype(result)(-1) || tls_block.nt_errno != NT_EINTR)
            return result;
    }
}

// Writes the failure line for a Win32 call to standard output.
void nt_report_failure(const char *call, uint32_t w32_error, const char *file, int line);
#define NT_REPORT(call, w32_error) nt_report_failure(call, w32_error, __FILE_NAME__, __LINE__)

// Ends the process after flushing every stream. Exit handlers do not run.
[[noreturn]] void nt_exit(int status);

void nt_sleep_ms(uint32_t milliseconds);
void nt_sleep_sec(uint32_t seconds);
int nt_wait_object(void *handle, uint32_t milliseconds); // 0 signalled, 258 time-out, -1 failure
int nt_close_handle(void *handle);                       // non-zero on success
unsigned nt_windows_dir(char *buffer, unsigned size);    // the length, 0 on failure
int nt_socket_error();
uint32_t nt_thread_id();

// Completion ports on which idle virtual processors wait. A post carries no data, only its key.
void *nt_completion_port_create();                         // null on failure
int nt_completion_post(void *port, uintptr_t key);         // non-zero on success
int nt_completion_wait(void *port, uint32_t milliseconds); // 1 a packet, 0 time-out or failure

// There are no descriptors to poll here: it only waits for the time-out and returns 1.
int nt_poll(void *descriptors, int count, int timeout_ms);

// These stand where a Unix system would fork, block signals or start a process, and do nothing.
int nt_fork_call(void (*function)(), uintptr_t, uintptr_t, uintptr_t);
int nt_sighold(int signal);
int nt_sigrelse(int signal);
void nt_stub_void(void *thread, uintptr_t, uintptr_t, uintptr_t);
int nt_stub_zero(void *completion_port);
void nt_stub_void_b();
int nt_spawn_nowait(const char *command, uintptr_t);
