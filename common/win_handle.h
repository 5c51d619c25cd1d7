// Owners of Win32 handles: each closes its handle when it goes out of scope.
#pragma once

#include <windows.h>

#include <utility>

template <typename Handle, auto Close> class owned_handle
{
public:
    owned_handle() = default;
    // Either failure value of the Win32 calls, null or INVALID_HANDLE_VALUE, gives an empty owner.
    explicit owned_handle(Handle handle)
        : handle_(static_cast<void *>(handle) == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    owned_handle(owned_handle &&other) noexcept : handle_(other.release()) {}
    owned_handle &operator=(owned_handle other) noexcept
    {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~owned_handle() { reset(); }

    explicit operator bool() const { return handle_ != nullptr; }
    Handle get() const { return handle_; }
    Handle release() { return std::exchange(handle_, nullptr); }

    // For calls that hand a new handle back through a pointer.
    Handle *put()
    {
        reset();
        return &handle_;
    }

    // Keeps the last error, which a caller up the stack may be about to read.
    void reset()
    {
        if (!handle_)
            return;
        const DWORD error = GetLastError();
        Close(release());
        SetLastError(error);
    }

private:
    Handle handle_ = nullptr;
};

using kernel_handle = owned_handle<HANDLE, CloseHandle>;
using key_handle = owned_handle<HKEY, RegCloseKey>;
using service_handle = owned_handle<SC_HANDLE, CloseServiceHandle>;
using module_handle = owned_handle<HMODULE, FreeLibrary>;
