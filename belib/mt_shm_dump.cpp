// The dump writer: every segment whole, from the ring's head once round, with no file header.
#include "belib/msglog.h"
#include "belib/mt_shm.h"
#include "oslib/oslib.h"

#include <algorithm>

static bool write_segment(int file, const segment_t &segment)
{
    for (uint32_t offset = 0; offset < segment.size; offset += MT_DUMP_STEP) {
        const int length = std::min(MT_DUMP_STEP, segment.size - offset);
        if (nt_retry([&] { return nt_write(file, shm_at(segment.address + offset), length); }) !=
            length)
            return false;
    }
    return true;
}

int mt_shm_dump_abort(const char *path)
{
    const int file = nt_creat(path, 0644);
    if (file == -1) {
        msglog_message(MSG_CANNOT_CREATE_FILE, path, tls_block.nt_errno);
        return 1;
    }
    const segment_t *failed_at = mt_shm_find_segment(
        [&](const segment_t &segment) { return !write_segment(file, segment); });
    if (failed_at)
        msglog_message(MSG_CANNOT_WRITE_FILE, path, tls_block.nt_errno);
    nt_close(file);
    return failed_at ? 1 : 0;
}
