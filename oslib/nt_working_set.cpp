// A process may lock only as much as its minimum working set holds, so locking grows that first.
#include "oslib/nt_working_set.h"

#include "common/win_handle.h"
#include "oslib/nt_api.h"

#include <mutex>

namespace
{

constexpr uint32_t minimum_headroom = 10 << 20;
constexpr uint32_t maximum_headroom = 12 << 20;

std::mutex locked_total_lock;
uint32_t locked_total;

kernel_handle own_process()
{
    const HANDLE self = GetCurrentProcess();
    kernel_handle process;
    if (!DuplicateHandle(self, self, self, process.put(), PROCESS_ALL_ACCESS, FALSE, 0))
        NT_REPORT("DuplicateHandle", GetLastError());
    return process;
}

int lock_failure(const char *call)
{
    const DWORD error = GetLastError();
    NT_REPORT(call, error);
    nt_fail(nt_errno_from_w32(error));
    return 0;
}

} // namespace

int nt_set_working_set(uint32_t bytes)
{
    const kernel_handle process = own_process();
    if (!process)
        return 0;
    if (SetProcessWorkingSetSize(process.get(), bytes + minimum_headroom, bytes + maximum_headroom))
        return 1;
    NT_REPORT("SetWorkingSize", GetLastError());
    return 0;
}

int nt_get_working_set(uint32_t *size)
{
    *size = 0;
    const kernel_handle process = own_process();
    if (!process)
        return -1;
    SIZE_T minimum, maximum;
    if (GetProcessWorkingSetSize(process.get(), &minimum, &maximum))
        *size = minimum;
    else
        NT_REPORT("SetWorkingSize", GetLastError());
    return 1;
}

int NT_VirtualLock(void *address, uint32_t size)
{
    const std::lock_guard guard(locked_total_lock);
    uint32_t minimum;
    nt_get_working_set(&minimum);
    if (minimum < locked_total + size && !nt_set_working_set(locked_total + size))
        return 0;
    locked_total += size;
    return VirtualLock(address, size) ? 1 : lock_failure("NT_VirtualLock");
}

int NT_VirtualUnlock(void *address, uint32_t size)
{
    const std::lock_guard guard(locked_total_lock);
    if (!VirtualUnlock(address, size))
        return lock_failure("NT_VirtualUnlock");
    if (locked_total >= size)
        locked_total -= size;
    return 1;
}
