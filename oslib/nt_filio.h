// Unix-style file descriptors. A descriptor is the Win32 handle's value; there is no table.
#pragma once

#include <cstdint>

enum : int {
    NT_O_RDONLY = 0,
    NT_O_WRONLY = 1,
    NT_O_RDWR = 2,
    NT_O_APPEND = 8,
    NT_O_CREAT = 0x100,
    NT_O_TRUNC = 0x200,
    NT_O_EXCL = 0x400,
};

enum : int { NT_SEEK_SET, NT_SEEK_CUR, NT_SEEK_END };

// Only nt_write knows these two.
enum : int { NT_STDOUT = 1, NT_STDERR = 2 };

// "*name" opens without system buffering; "**name" also for overlapped I/O, and never creates.
int nt_open(const char *name, int flags);
int nt_creat(const char *name, int mode);
int nt_read(int descriptor, void *buffer, uint32_t count); // 0 at the end of the file
int nt_write(int descriptor, const void *buffer, uint32_t count);
int nt_close(int descriptor);
int32_t nt_lseek(int descriptor, int32_t offset, int whence);

// Mode 0 tests existence, 1 and 4 reading, 2 writing, 6 and 7 both.
int nt_access(const char *name, int mode);
