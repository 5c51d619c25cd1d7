// Error mapping, the failure report and the process primitives of the OS layer.
#include "oslib/nt_api.h"

#include "oslib/nt_security.h"

#include <windows.h>
#include <winsock.h>

#include <cstdio>

int32_t nt_errno_from_w32(uint32_t w32_error)
{
    switch (w32_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return NT_ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
        return NT_EACCES;
    case ERROR_INVALID_HANDLE:
        return NT_EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_PAGEFILE_QUOTA:
        return NT_ENOMEM;
    case ERROR_HANDLE_EOF:
        return NT_ENXIO;
    case ERROR_NETWORK_BUSY:
    case ERROR_PATH_BUSY:
        return NT_EBUSY;
    case ERROR_INVALID_PARAMETER:
        return NT_EINVAL;
    case ERROR_OPEN_FAILED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_IO_INCOMPLETE:
    case ERROR_IO_DEVICE:
        return NT_EIO;
    case ERROR_BUFFER_OVERFLOW:
        return NT_EPIPE_EOF;
    case ERROR_ALREADY_EXISTS:
        return NT_EEXIST;
    case ERROR_IO_PENDING:
        return NT_EINPROGRESS;
    case ERROR_COMMITMENT_LIMIT:
        return NT_E2BIG;
    case ERROR_INVALID_USER_BUFFER:
        return NT_EFAULT;
    default:
        return 0;
    }
}

void nt_report_failure(const char *call, uint32_t w32_error, const char *file, int line)
{
    std::printf("%s: w32ec=%d at %s:%d\n", call, static_cast<int>(w32_error), file, line);
}

void nt_exit(int status)
{
    nt_security_cleanup();
    std::fflush(nullptr);
    ExitProcess(status);
}

void nt_sleep_ms(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

void nt_sleep_sec(uint32_t seconds)
{
    Sleep(seconds * 1000);
}

int nt_wait_object(void *handle, uint32_t milliseconds)
{
    return WaitForSingleObject(handle, milliseconds);
}

int nt_close_handle(void *handle)
{
    return CloseHandle(handle);
}

unsigned nt_windows_dir(char *buffer, unsigned size)
{
    return GetWindowsDirectoryA(buffer, size);
}

int nt_socket_error()
{
    return WSAGetLastError();
}

uint32_t nt_thread_id()
{
    return GetCurrentThreadId();
}

// Really waiting keeps a tail view from spinning, and from flooding the server with probes.
int nt_poll(void *, int, int timeout_ms)
{
    if (timeout_ms > 0)
        Sleep(timeout_ms);
    return 1;
}

int nt_fork_call(void (*)(), uintptr_t, uintptr_t, uintptr_t)
{
    return 1;
}

int nt_sighold(int)
{
    return 1;
}

int nt_sigrelse(int)
{
    return 1;
}

void nt_stub_void(void *, uintptr_t, uintptr_t, uintptr_t) {}

void *nt_completion_port_create()
{
    return CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
}

int nt_completion_post(void *port, uintptr_t key)
{
    return PostQueuedCompletionStatus(port, 0, key, nullptr);
}

int nt_completion_wait(void *port, uint32_t milliseconds)
{
    DWORD bytes;
    ULONG_PTR key;
    OVERLAPPED *overlapped;
    return GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, milliseconds) ? 1 : 0;
}

int nt_stub_zero(void *)
{
    return 0;
}

void nt_stub_void_b() {}

int nt_spawn_nowait(const char *, uintptr_t)
{
    return 0;
}
