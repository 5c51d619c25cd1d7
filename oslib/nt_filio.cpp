// File descriptors over Win32 handles. A missing file and a bad descriptor are everyday failures
// that callers handle, so those two are not reported.
#include "oslib/nt_filio.h"

#include "common/win_handle.h"
#include "oslib/nt_api.h"
#include "oslib/tls_block.h"

#include <string_view>

namespace
{

constexpr DWORD share_read_write = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE handle_of(int descriptor)
{
    return LongToHandle(descriptor);
}

int fail(const char *call, int32_t unreported_errno, int line = __builtin_LINE())
{
    const DWORD error = GetLastError();
    tls_block.nt_errno = nt_errno_from_w32(error);
    if (tls_block.nt_errno != unreported_errno)
        nt_report_failure(call, error, __FILE_NAME__, line);
    return -1;
}

DWORD access_of(int flags)
{
    if (flags & (NT_O_WRONLY | NT_O_APPEND))
        return GENERIC_WRITE;
    return flags & NT_O_RDWR ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
}

DWORD creation_of(int flags)
{
    if (!(flags & NT_O_CREAT))
        return flags & NT_O_TRUNC ? TRUNCATE_EXISTING : OPEN_EXISTING;
    if (flags & NT_O_EXCL)
        return CREATE_NEW;
    return flags & NT_O_TRUNC ? CREATE_ALWAYS : OPEN_ALWAYS;
}

} // namespace

int nt_open(const char *name, int flags)
{
    DWORD creation = creation_of(flags);
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (std::string_view(name).starts_with("**")) {
        name += 2;
        creation = OPEN_EXISTING;
        attributes |= FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED;
    } else if (name[0] == '*') {
        name++;
        attributes |= FILE_FLAG_NO_BUFFERING;
    }

    kernel_handle file(CreateFileA(name, access_of(flags), share_read_write, nullptr, creation,
                                   attributes, nullptr));
    if (!file) {
        const bool exists = GetLastError() == ERROR_FILE_EXISTS;
        fail("CreateFile()", NT_ENOENT);
        // A refused exclusive create has a code of its own, which the general table lacks.
        if (exists)
            tls_block.nt_errno = NT_EEXIST;
        return -1;
    }

    if (flags & NT_O_APPEND) {
        if (nt_lseek(HandleToLong(file.get()), 0, NT_SEEK_END) == -1)
            return -1;
        if (!SetEndOfFile(file.get()))
            NT_REPORT("SetEndOfFile()", GetLastError());
    }
    return HandleToLong(file.release());
}

int nt_creat(const char *name, int)
{
    return nt_open(name, NT_O_WRONLY | NT_O_CREAT | NT_O_TRUNC);
}

int nt_read(int descriptor, void *buffer, uint32_t count)
{
    DWORD done;
    if (!ReadFile(handle_of(descriptor), buffer, count, &done, nullptr))
        return fail("ReadFile()", NT_EBADF);
    return done;
}

int nt_write(int descriptor, const void *buffer, uint32_t count)
{
    HANDLE file = handle_of(descriptor);
    if (descriptor == NT_STDOUT || descriptor == NT_STDERR) {
        file = GetStdHandle(descriptor == NT_STDOUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        if (file == INVALID_HANDLE_VALUE)
            return fail("GetStdHandle()", -1);
    }
    DWORD done;
    if (!WriteFile(file, buffer, count, &done, nullptr))
        return fail("WriteFile()", NT_EBADF);
    return done;
}

int nt_close(int descriptor)
{
    return CloseHandle(handle_of(descriptor)) ? 0 : fail("CloseHandle()", NT_EBADF);
}

int32_t nt_lseek(int descriptor, int32_t offset, int whence)
{
    static_assert(NT_SEEK_SET == FILE_BEGIN && NT_SEEK_CUR == FILE_CURRENT &&
                  NT_SEEK_END == FILE_END);
    if (whence < NT_SEEK_SET || whence > NT_SEEK_END)
        return nt_fail(NT_EINVAL);

    const DWORD position = SetFilePointer(handle_of(descriptor), offset, nullptr, whence);
    if (position == INVALID_SET_FILE_POINTER) {
        NT_REPORT("SetFilePointer()", GetLastError());
        return nt_fail(NT_EBADF);
    }
    return position;
}

int nt_access(const char *name, int mode)
{
    DWORD access;
    switch (mode) {
    case 0:
        access = 0;
        break;
    case 1:
    case 4:
        access = GENERIC_READ;
        break;
    case 2:
        access = GENERIC_WRITE;
        break;
    case 6:
    case 7:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        return nt_fail(NT_EACCES);
    }
    // Backup semantics let directories open too.
    const kernel_handle file(CreateFileA(name, access, share_read_write, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file ? 0 : nt_fail(nt_errno_from_w32(GetLastError()));
}
