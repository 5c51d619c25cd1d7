// Shared memory on named file mappings backed by the page file.
//
// The name is "T" and the key, so every process that uses a key reaches the same memory. Unlike a
// System V segment, a mapping lives only while some process holds it: "removing" one means letting
// go of it, and nothing outlives its last user.
#include "oslib/nt_shm.h"

#include "common/win_handle.h"
#include "oslib/nt_api.h"
#include "oslib/nt_security.h"
#include "oslib/tls_block.h"

#include <algorithm>
#include <string>
#include <vector>

uint32_t nt_shm_max_size = UINT32_MAX;

namespace
{

struct sm_row {
    int32_t key;
    HANDLE mapping;
    void *view;           // the last view mapped; null before the first
    int32_t attach_count; // attaches not yet detached
    uint32_t size;        // 0 when the mapping was opened rather than created
};

constexpr size_t sm_list_capacity = 4000;
std::vector<sm_row> SMList;

constexpr int32_t first_private_key = -4096;
constexpr int32_t last_private_key = -2; // -1 would read as a failure
int32_t next_private_key = first_private_key;

template <typename Field> sm_row *find_row(Field sm_row::*field, Field value)
{
    const auto row = std::ranges::find(SMList, value, field);
    return row == SMList.end() ? nullptr : &*row;
}

sm_row *row_of_view(void *view)
{
    return view ? find_row(&sm_row::view, view) : nullptr;
}

// Closes the row's mapping and frees the row.
int release_row(sm_row *row, const char *report)
{
    const HANDLE mapping = row->mapping;
    SMList.erase(SMList.begin() + (row - SMList.data()));
    if (CloseHandle(mapping))
        return 0;
    NT_REPORT(report, GetLastError());
    return nt_fail(NT_EINVAL);
}

int fail_mapping(DWORD error)
{
    switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
        return nt_fail(NT_ENOMEM);
    case ERROR_ALREADY_EXISTS:
        return nt_fail(NT_EEXIST);
    case ERROR_FILE_NOT_FOUND:
        return nt_fail(NT_ENOENT);
    default:
        NT_REPORT("CreateFIleMapping", error);
        return nt_fail(NT_ENOENT);
    }
}

DWORD view_access(bool created_here)
{
    return created_here || nt_is_admin() ? FILE_MAP_WRITE : FILE_MAP_READ;
}

// Opens (size 0) or creates the mapping of a key that has no row yet.
int32_t enter_key(int32_t key, uint32_t size, bool must_be_new)
{
    if (SMList.size() == sm_list_capacity) {
        NT_REPORT("SMList[] is full", GetLastError());
        NT_REPORT("SMList TABLE Out OF SPace", GetLastError());
        return nt_fail(NT_ENOSPC);
    }
    if (size > nt_shm_max_size)
        return nt_fail(NT_EINVAL);

    const std::string name = 'T' + std::to_string(key);
    kernel_handle mapping(size == 0 ? OpenFileMappingA(view_access(false), TRUE, name.c_str())
                                    : CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr,
                                                         PAGE_READWRITE, 0, size, name.c_str()));
    const DWORD error = GetLastError();
    const bool existed = size == 0 || error == ERROR_ALREADY_EXISTS;
    if (!mapping || (existed && must_be_new))
        return fail_mapping(error);

    SMList.push_back({key, mapping.release(), nullptr, 0, existed ? 0 : size});
    return key;
}

// Every process counts from the same start, so names in use are skipped.
int32_t create_private(uint32_t size)
{
    const int32_t errno_before = tls_block.nt_errno;
    for (int32_t tried = 0; tried <= last_private_key - first_private_key; tried++) {
        const int32_t key = next_private_key;
        next_private_key = key == last_private_key ? first_private_key : key + 1;
        if (nt_shm_create(key, size) != -1) {
            tls_block.nt_errno = errno_before;
            return key;
        }
        if (tls_block.nt_errno != NT_EEXIST)
            return -1;
    }
    return nt_fail(NT_ENOSPC);
}

MEMORY_BASIC_INFORMATION region_at(const void *address)
{
    MEMORY_BASIC_INFORMATION region{}; // stays empty beyond the address space
    VirtualQuery(address, &region, sizeof region);
    return region;
}

} // namespace

int32_t nt_shmget(int32_t key, uint32_t size, int)
{
    if (key == NT_IPC_PRIVATE)
        return size == 0 ? nt_fail(NT_ENOENT) : create_private(size);
    return find_row(&sm_row::key, key) ? key : enter_key(key, size, false);
}

int32_t nt_shm_create(int32_t key, uint32_t size)
{
    if (size == 0)
        return nt_fail(NT_EINVAL);
    return find_row(&sm_row::key, key) ? nt_fail(NT_EEXIST) : enter_key(key, size, true);
}

void *nt_shmat(int32_t key, void *address, int)
{
    const bool entered_here = !find_row(&sm_row::key, key);
    if (entered_here && enter_key(key, 0, false) == -1)
        return NT_SHM_FAILED;
    sm_row *row = find_row(&sm_row::key, key);

    if (!address || address != row->view) {
        void *view = MapViewOfFileEx(row->mapping, view_access(row->size != 0), 0, 0, 0, address);
        if (!view) {
            const DWORD error = GetLastError();
            if (entered_here)
                release_row(row, "CloseHandle(hdl)");
            // A range that is taken gives either code, depending on the system.
            const bool no_room = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INVALID_ADDRESS;
            if (!no_room)
                NT_REPORT("MapViewOfFileEx", error);
            nt_fail(no_room ? NT_ENOMEM : NT_EINVAL);
            return NT_SHM_FAILED;
        }
        row->view = view;
    }
    row->attach_count++;
    return row->view;
}

int nt_shmdt(void *address)
{
    sm_row *row = row_of_view(address);
    if (!row || --row->attach_count > 0)
        return 0;
    if (!UnmapViewOfFile(address)) {
        NT_REPORT("UnmapViewOfFile", GetLastError());
        return nt_fail(NT_EINVAL);
    }
    return release_row(row, "CloseHandle(hdl)");
}

int nt_shmctl(int32_t key, int command, void *)
{
    if (command != NT_IPC_RMID)
        return -1;
    if (const sm_row *row = find_row(&sm_row::key, key); row && nt_shmdt(row->view) == -1)
        return -1;
    sm_row *still_held = find_row(&sm_row::key, key);
    return still_held ? release_row(still_held, "CloseHandle(hfileMapping)") : 0;
}

uint32_t nt_shm_view_size(const void *address)
{
    const auto region = region_at(address);
    return region.State == MEM_COMMIT && region.AllocationBase == address ? region.RegionSize : 0;
}

bool nt_shm_writable(const void *address)
{
    return region_at(address).Protect == PAGE_READWRITE;
}

bool nt_shm_range_available(uint32_t address, uint32_t size)
{
    if (address == 0 || address % NT_SHM_ALIGNMENT != 0 || size > UINT32_MAX - address)
        return false;
    void *start = reinterpret_cast<void *>(address);
    if (row_of_view(start))
        return true;
    // A trial reservation rather than a query, which under Wine calls some free ranges taken.
    return VirtualAlloc(start, size, MEM_RESERVE, PAGE_NOACCESS) &&
           VirtualFree(start, 0, MEM_RELEASE);
}
