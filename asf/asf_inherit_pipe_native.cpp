// The hand-over's platform part in the native build: POSIX pipes and environment. No transport
// travels here, so only the records are exported.
#include "asf/asf_inherit.h"

#include "oslib/nt_api.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace
{

int failed()
{
    return nt_fail(errno == EINTR ? NT_EINTR : errno == EBADF ? NT_EBADF : NT_EIO);
}

int pipe_create(int *read_end, int *write_end)
{
    int ends[2];
    if (pipe(ends) != 0)
        return failed();
    *read_end = ends[0];
    *write_end = ends[1];
    return 0;
}

int pipe_write(int descriptor, const void *data, uint32_t length)
{
    const ssize_t done = write(descriptor, data, length);
    return done < 0 ? failed() : int(done);
}

int pipe_read(int descriptor, void *data, uint32_t length)
{
    const ssize_t done = read(descriptor, data, length);
    return done < 0 ? failed() : int(done);
}

int pipe_close(int descriptor)
{
    return close(descriptor) == 0 ? 0 : failed();
}

int put_env(char *text)
{
    return putenv(text) == 0 ? 0 : nt_fail(NT_ENOMEM);
}

const char *get_env(const char *name)
{
    return getenv(name);
}

} // namespace

asf_inherit_hooks asf_inherit_os = {
    pipe_create, pipe_write, pipe_read, pipe_close, put_env, get_env, nullptr, nullptr, nullptr,
};
