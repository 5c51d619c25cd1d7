// The hand-over's platform part on Windows: anonymous pipes with inheritable ends, whose handle
// values are the OS layer's descriptors, the C runtime's environment, and the multiplexer's export
// (which carries the transport's).
#include "asf/asf_inherit.h"

#include "asf/asf.h"
#include "asf/mux.h"

#include "oslib/nt_api.h"

#include <windows.h>

#include <cstdlib>

namespace
{

HANDLE handle_of(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor));
}

int pipe_create(int *read_end, int *write_end)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader;
    HANDLE writer;
    if (!CreatePipe(&reader, &writer, &inherit, 4096))
        return nt_fail(nt_errno_from_w32(GetLastError()));
    *read_end = int(reinterpret_cast<intptr_t>(reader));
    *write_end = int(reinterpret_cast<intptr_t>(writer));
    return 0;
}

int pipe_write(int descriptor, const void *data, uint32_t length)
{
    DWORD done;
    if (!WriteFile(handle_of(descriptor), data, length, &done, nullptr))
        return nt_fail(nt_errno_from_w32(GetLastError()));
    return int(done);
}

// The writer's close ends an anonymous pipe with ERROR_BROKEN_PIPE: that is its end.
int pipe_read(int descriptor, void *data, uint32_t length)
{
    DWORD done;
    if (!ReadFile(handle_of(descriptor), data, length, &done, nullptr)) {
        const DWORD error = GetLastError();
        return error == ERROR_BROKEN_PIPE ? 0 : nt_fail(nt_errno_from_w32(error));
    }
    return int(done);
}

int pipe_close(int descriptor)
{
    return CloseHandle(handle_of(descriptor)) ? 0 : nt_fail(NT_EBADF);
}

int put_env(char *text)
{
    return _putenv(text) == 0 ? 0 : nt_fail(NT_ENOMEM);
}

const char *get_env(const char *name)
{
    return getenv(name);
}

int close_exported(asf_call_context *context)
{
    if (!context->current || !context->current->driver_state)
        return 0;
    return asf_drv_close(context, ASF_CLOSE_EXPORTED);
}

} // namespace

asf_inherit_hooks asf_inherit_os = {
    pipe_create, pipe_write, pipe_read, pipe_close, put_env, get_env,
    sl_mux_export_state, sl_mux_import_state, close_exported,
};
