// A dump is outside input: every number in it is checked before memory is made or filled by it.
#include "vortle/dump_loader.h"

#include "oslib/oslib.h"
#include "vortle/facade_loader.h"
#include "vortle/server_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr size_t pieces_per_segment = 100;
constexpr int32_t header_size = sizeof(segment_t);

// The pieces created so far.
struct {
    int32_t *ids;
    size_t count;
    size_t limit;
} created;

// Each step returns false after writing its message.
class dump_reader
{
public:
    dump_reader(const char *path, int file) : path_(path), file_(file) {}

    bool load()
    {
        mt_shm_header global;
        if (!read_global_header(global))
            return false;

        created.limit = global.segment_count * pieces_per_segment;
        created.ids = static_cast<int32_t *>(std::calloc(created.limit, sizeof *created.ids));
        if (!created.ids) {
            std::fprintf(stderr, "Error in rinfile malloc errno=%d\n", NT_ENOMEM);
            return false;
        }

        if (!seek(0))
            return false;
        for (int i = 0; i < global.segment_count; i++)
            if (!load_segment(i == 0, global.min_piece_size))
                return false;
        server_root = server_object<const user_control_block>(global.user_control);
        return server_root || malformed();
    }

private:
    bool read_failed()
    {
        std::fprintf(stderr, "Error reading '%s' errno=%d\n", path_, tls_block.nt_errno);
        return false;
    }

    bool malformed()
    {
        tls_block.nt_errno = NT_EINVAL;
        return read_failed();
    }

    bool read_whole(void *buffer, int size)
    {
        return nt_read(file_, buffer, size) == size || read_failed();
    }

    bool seek(int32_t offset)
    {
        if (nt_lseek(file_, offset, NT_SEEK_SET) != -1)
            return true;
        std::fprintf(stderr, "Error lseeking '%s' errno=%d\n", path_, tls_block.nt_errno);
        return false;
    }

    bool read_segment_header(segment_t &header, bool first)
    {
        return read_whole(&header, header_size) &&
               (mt_shm_segment_valid(header, first) || malformed());
    }

    bool read_global_header(mt_shm_header &global)
    {
        segment_t first;
        if (!read_segment_header(first, true) || !seek(mt_shm_global_offset(first)) ||
            !read_whole(&global, sizeof global))
            return false;
        return (global.segment_count > 0 && global.segment_count <= int{MT_MAX_SEGMENTS} &&
                global.min_piece_size > 0 && global.min_piece_size < MT_SEGMENT_SIZE_LIMIT) ||
               malformed();
    }

    bool load_segment(bool first, uint32_t min_piece_size)
    {
        segment_t header;
        if (!read_segment_header(header, first))
            return false;
        if (dump_segment_create(header.address, header.size, min_piece_size) == -1 ||
            mt_shm_record_segment(header.address, header.size, header.size) == -1) {
            std::fprintf(stderr, "rinfile: shmget/shmat error (cnt %ld) errno=%ld\n",
                         static_cast<long>(header.size), long{tls_block.nt_errno});
            return false;
        }
        tls_block.mt_shm.attach_count++;

        if (nt_lseek(file_, -header_size, NT_SEEK_CUR) == -1) {
            std::fprintf(stderr, "lseek error (addr %lx) errno=%ld\n",
                         static_cast<unsigned long>(header.address), long{tls_block.nt_errno});
            return false;
        }
        // What a truncated file lacks stays zero.
        for (uint32_t offset = 0; offset < header.size;) {
            const int got = nt_read(file_, shm_at(header.address + offset),
                                    std::min(MT_DUMP_STEP, header.size - offset));
            if (got <= 0)
                return got == 0 || read_failed();
            offset += got;
        }
        return true;
    }

    const char *path_;
    int file_;
};

} // namespace

int rinfile(const char *path, int32_t facade_key)
{
    if (std::string_view(path) == "stdin")
        nt_exit(facade_load_stdin(facade_key));

    const int file = nt_open(path, NT_O_RDONLY);
    if (file == -1) {
        std::fprintf(stderr, "Unable to open input file '%s'\n", path);
        return 1;
    }
    const bool loaded = dump_reader(path, file).load();
    nt_close(file);
    if (!loaded)
        dump_segments_remove();
    return loaded ? 0 : 1;
}

int dump_segment_create(shm_addr address, uint32_t size, uint32_t min_piece_size)
{
    if (!nt_shm_range_available(address, size))
        return nt_fail(NT_ENOMEM);

    uint32_t piece_size = mt_shm_first_piece_size(size);
    for (uint32_t offset = 0; offset < size;) {
        if (created.count == created.limit)
            return nt_fail(NT_ENOSPC);
        const uint32_t length = std::min(piece_size, size - offset);
        const int32_t id = nt_retry([&] { return nt_shmget(NT_IPC_PRIVATE, length, 03660); });
        if (id == -1) {
            if (mt_shm_halve_piece(&piece_size, min_piece_size))
                continue;
            return -1;
        }
        created.ids[created.count++] = id;
        if (nt_retry([&] { return nt_shmat(id, shm_at(address + offset), 0); }) == NT_SHM_FAILED)
            return -1;
        offset += length;
    }
    return 0;
}

void dump_segments_remove()
{
    server_root = nullptr;
    mt_shm_forget_segments();
    for (size_t i = 0; i < created.count; i++)
        nt_retry([&] { return nt_shmctl(created.ids[i], NT_IPC_RMID, nullptr); });
    std::free(created.ids);
    created = {};
}

void dump_signals_install()
{
    for (const int signal : {NT_SIGINT, NT_SIGHUP, NT_SIGQUIT})
        if (nt_signal(signal, NT_SIG_IGN) != NT_SIG_IGN)
            nt_signal(signal, dump_signal_remove_exit);
    nt_signal(NT_SIGTERM, dump_signal_remove_exit);
}

// Ctrl-C runs this on another thread while the main thread is filling or reading the segments, so
// it must not unmap them. Ending the process removes them safely: the system stops the other
// threads first, and a private piece goes with the only process that holds it.
void dump_signal_remove_exit(int signal)
{
    nt_signal(signal, dump_signal_remove_exit);
    nt_exit(1);
}
