// The dump writer: every segment whole, from the ring's head once round, with no file header.
#include "belib/msglog.h"
#include "belib/mt_shm.h"
#include "oslib/oslib.h"

#include <algorithm>

// Creates the dump file and has the ring walk write each segment in steps of at most MT_DUMP_STEP
// bytes, a short write counting as failure.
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

int mt_shm_dump_file(const char *path, int *error)
{
    const int file = nt_creat(path, 0644);
    if (file == -1) {
        *error = tls_block.nt_errno;
        return MT_DUMP_NOT_CREATED;
    }
    // The search serves as the loop: its test writes a segment and is true only on failure, so the
    // walk stops there and null means all were written.
    const segment_t *failed_at = mt_shm_find_segment(
        [&](const segment_t &segment) { return !write_segment(file, segment); });
    *error = tls_block.nt_errno;
    // Closed only after the error is stored, since closing may change nt_errno.
    nt_close(file);
    return failed_at ? MT_DUMP_NOT_WRITTEN : 0;
}

int mt_shm_dump_abort(const char *path)
{
    int error;
    const int result = mt_shm_dump_file(path, &error);
    if (result == MT_DUMP_NOT_CREATED)
        msglog_message(MSG_CANNOT_CREATE_FILE, path, error);
    else if (result == MT_DUMP_NOT_WRITTEN)
        msglog_message(MSG_CANNOT_WRITE_FILE, path, error);
    return result ? 1 : 0;
}
