// Execution profiling of a VP: a buffer of 16-bit counters over the program's code, written to
// "mon<thread id>.out" when profiling stops. The profiling timer itself is a stub here, so the
// counters stay 0; the file has the format that profile readers expect.
#include "belib/msglog.h"
#include "belib/mt_control.h"
#include "belib/mt_pool.h"
#include "belib/mt_thread.h"
#include "oslib/oslib.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace
{

constexpr int profile_scale = 0x8000;

// The end address of the program's code, from its image header.
uint32_t code_end()
{
    const auto *image = reinterpret_cast<const uint8_t *>(GetModuleHandleA(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(image + dos->e_lfanew);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image)) +
           nt->OptionalHeader.BaseOfCode + nt->OptionalHeader.SizeOfCode;
}

// Where the platform would start and stop its profiling timer.
void profile_timer(void *, uint32_t, int) {}

} // namespace

void mt_profile_toggle()
{
    mt_vp *vp = mt_current_vp();
    if (!vp || !mcb || !mcb->global_pool)
        return;
    auto *pool = shm_at<mt_pool>(mcb->global_pool);
    const int id = static_cast<int>(nt_thread_id());
    if (vp->profile_buffer) {
        profile_timer(nullptr, 0, 0);
        char name[32];
        std::snprintf(name, sizeof name, "mon%d.out", id);
        const int file = nt_creat(name, 0666);
        if (file != -1) {
            const uint32_t header[3] = {0, code_end(), 0};
            if (nt_write(file, header, sizeof header) == sizeof header)
                nt_write(file, vp->profile_buffer, vp->profile_size);
            nt_close(file);
        }
        mt_shm_free(pool, vp->profile_buffer);
        vp->profile_buffer = nullptr;
        vp->profile_size = 0;
        msglog_printf("Profiling stopped for process %d, results written to %s", id, name);
        return;
    }
    const uint32_t size = code_end() / 2;
    void *buffer = mt_shm_malloc(pool, size, 1);
    if (!buffer)
        return;
    std::memset(buffer, 0, size);
    vp->profile_buffer = buffer;
    vp->profile_size = size;
    profile_timer(buffer, size, profile_scale);
    msglog_printf("Profiling started for process %d", id);
}
