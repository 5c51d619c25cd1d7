// Standard input cannot be rewound, so each header is read and checked first and then copied into
// the segment made for it. New segments are zero already.
#include "vortle/facade_loader.h"

#include "oslib/oslib.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace
{

constexpr uint32_t small_segment_size = 0x10000; // of the root and of the probes
static_assert(sizeof(facade_directory) <= small_segment_size);

constexpr char out_of_segments[] = "ERROR: Out of facade segments.\n";
constexpr char not_a_dump[] = "ERROR: Not a shared memory dump file.\n";

int root_key_number; // for the signal handler

using header_ptr = std::unique_ptr<segment_t, decltype(&std::free)>;

bool read_input(void *buffer, size_t size)
{
    return std::fread(buffer, 1, size, stdin) == size;
}

void print_hints()
{
    std::printf("Use \"mvstat -S %d [options...]\" to read your segments.\n", root_key_number);
    std::printf("Use \"mvstat -S %d -g dsg\" to delete your segments.\n", root_key_number);
}

// The first segment's header with its bitmap and the global header; null after a message.
header_ptr read_first_header()
{
    header_ptr none(nullptr, std::free);
    header_ptr header(static_cast<segment_t *>(std::malloc(sizeof(segment_t))), std::free);
    if (!header) {
        std::fprintf(stderr, "ERROR: malloc(%d) failed with errno %d.\n", sizeof(segment_t),
                     NT_ENOMEM);
        return none;
    }
    if (!read_input(header.get(), sizeof(segment_t))) {
        std::fprintf(stderr, "ERROR: Error reading first segment_t from stdin. errno=%d\n",
                     tls_block.nt_errno);
        return none;
    }
    if (!mt_shm_segment_valid(*header, true)) {
        std::fputs(not_a_dump, stderr);
        return none;
    }

    const uint32_t length = header->header_length;
    segment_t *const fixed_part = header.release();
    header.reset(static_cast<segment_t *>(std::realloc(fixed_part, length)));
    if (!header) {
        std::free(fixed_part);
        std::fprintf(stderr, "ERROR: realloc(%d) failed with errno %d.\n", length, NT_ENOMEM);
        return none;
    }
    if (!read_input(header.get() + 1, length - sizeof(segment_t))) {
        std::fprintf(stderr, "ERROR: Error reading overhead(2) from stdin. errno=%d\n",
                     tls_block.nt_errno);
        return none;
    }
    return header;
}

// Creates a segment under the first free key from `key` on, going up (step 1) or down (-1).
int32_t first_free_key(int32_t key, int step, uint32_t size, bool probe, bool quiet)
{
    for (; key >= FACADE_FIRST_KEY && key <= FACADE_LAST_KEY; key += step)
        if (const int32_t id = facade_shmget(key, size, probe, quiet))
            return id;
    if (!quiet)
        std::fputs(out_of_segments, stderr);
    return -1;
}

bool keys_available(int count)
{
    for (int32_t key = FACADE_FIRST_KEY; count > 0; count--, key++)
        if ((key = first_free_key(key, 1, small_segment_size, true, false)) == -1)
            return false;
    return true;
}

// Removes an entry's segment and clears the entry, which for the root lies in that segment.
void remove_entry(facade_entry &entry)
{
    const int32_t id = entry.id;
    entry = {};
    if (id && nt_retry([&] { return nt_shmctl(id, NT_IPC_RMID, nullptr); }) == -1)
        std::fprintf(stderr, "WARNING: Could not remove facade segment %d.\n",
                     id - FACADE_FIRST_KEY);
}

facade_directory *create_root(int32_t key, int segment_count)
{
    facade_entry root{facade_shmget(key, small_segment_size, false, false), 0};
    if (root.id == 0) {
        std::printf("WARNING: Key %d in use.  Choosing another one...\n", key - FACADE_FIRST_KEY);
        root.id = first_free_key(FACADE_FIRST_KEY, 1, small_segment_size, false, false);
    }
    if (root.id == -1)
        return nullptr;

    void *view = nt_shmat(root.id, nullptr, 0);
    if (view == NT_SHM_FAILED) {
        std::fprintf(stderr, "ERROR: Could not attach to the root facade segment. Errno %d.",
                     tls_block.nt_errno);
        remove_entry(root);
        return nullptr;
    }
    root_key_number = root.id - FACADE_FIRST_KEY;
    return new (view) facade_directory{FACADE_MAGIC, segment_count, FACADE_LOADING, {root}};
}

enum class fill_result { filled, not_attached, input_ended };

// Fills the entry's new segment: `header_length` bytes from the header, the rest from the input.
fill_result fill_segment(facade_entry &entry, const segment_t &header, uint32_t header_length)
{
    void *view = nt_shmat(entry.id, nullptr, 0);
    if (view == NT_SHM_FAILED)
        return fill_result::not_attached;
    entry.address = header.address;
    std::memcpy(view, &header, header_length);
    return read_input(static_cast<char *>(view) + header_length, header.size - header_length)
               ? fill_result::filled
               : fill_result::input_ended;
}

bool load_first_segment(facade_entry &entry, const segment_t &header)
{
    const int32_t id = facade_pick_key(header.size, false);
    if (id == -1)
        return false;
    entry.id = id;
    const fill_result result = fill_segment(entry, header, header.header_length);
    if (result == fill_result::input_ended)
        std::fprintf(stderr, "ERROR: Error reading first Morvel segment from stdin. errno=%d\n",
                     tls_block.nt_errno);
    return result == fill_result::filled;
}

// The input cannot be read a second time, so the user gets the chance to free resources.
int32_t wait_for_key(uint32_t size, int loaded, int count)
{
    constexpr int dots_per_line = 70;
    std::printf("Interrupting mvstat will leave %d out of %d Morvel segments loaded.\n"
                "Or you can attempt to free resources while mvstat retries the shmget\n"
                "every second:\n",
                loaded, count);
    int32_t id = -1;
    for (int dots = 1; id == -1; dots++) {
        nt_sleep_sec(1);
        std::fputs(dots % dots_per_line == 0 ? ".\n" : ".", stdout);
        std::fflush(stdout);
        id = facade_pick_key(size, true);
    }
    std::putchar('\n');
    return id;
}

// A segment that root creates belongs to the product's account, where segments have owners.
void hand_over_from_root(int32_t id)
{
    struct {
        uint16_t owner;
    } status;
    const nt_passwd *user = nt_getpwuid(nt_getuid());
    if (!user || std::string_view(user->pw_name) != "root" ||
        nt_shmctl(id, NT_IPC_STAT, &status) == -1)
        return;
    if (const nt_passwd *account = nt_getpwnam("delvanta")) {
        status.owner = account->pw_uid;
        nt_shmctl(id, NT_IPC_SET, &status);
    }
}

} // namespace

int facade_load_stdin(int32_t root_key)
{
    if (root_key < FACADE_FIRST_KEY || root_key > FACADE_LAST_KEY) {
        std::fprintf(stderr, "ERROR: Invalid key(%d).  Must be > 0 and < 256.\n",
                     static_cast<uint32_t>(root_key) - FACADE_FIRST_KEY);
        return 1;
    }

    std::puts("Loading data into shared memory...");
    _setmode(_fileno(stdin), _O_BINARY);
    const header_ptr first = read_first_header();
    if (!first)
        return 1;
    const int count = shm_at<mt_shm_header>(shm_addr_of(first.get()) + mt_shm_global_offset(*first))
                          ->segment_count;
    if (count < 1) {
        std::fputs(not_a_dump, stderr);
        return 1;
    }

    facade_directory *directory =
        keys_available(count + 1) ? create_root(root_key, count) : nullptr;
    if (!directory)
        return 1;
    for (const int signal : {NT_SIGINT, NT_SIGHUP, NT_SIGQUIT, NT_SIGTERM})
        nt_signal(signal, facade_signal_warn_exit);

    bool loaded = load_first_segment(directory->entries[1], *first);
    for (int index = 2; loaded && index <= count; index++)
        loaded = facade_load_segment(directory, index, count) == 0;
    if (!loaded) {
        for (int index = count; index >= 0; index--)
            remove_entry(directory->entries[index]);
        return 1;
    }
    directory->state = FACADE_LOADED;
    print_hints();
    return 0;
}

int facade_load_segment(facade_directory *directory, int index, int count)
{
    segment_t header;
    if (!read_input(&header, sizeof header) || !mt_shm_segment_valid(header, false)) {
        std::fprintf(stderr, "ERROR: Error reading segment_t from stdin. errno=%d\n",
                     tls_block.nt_errno);
        return -1;
    }

    facade_entry &entry = directory->entries[index];
    const int32_t id = facade_pick_key(header.size, false);
    entry.id = id != -1 ? id : wait_for_key(header.size, index - 1, count);

    const fill_result result = fill_segment(entry, header, sizeof header);
    if (result == fill_result::filled)
        return 0;
    if (result == fill_result::input_ended)
        std::fprintf(stderr, "ERROR: Error reading Morvel segment %d from stdin. errno=%d\n", index,
                     tls_block.nt_errno);
    remove_entry(entry);
    return -1;
}

int32_t facade_pick_key(uint32_t size, bool quiet)
{
    return first_free_key(FACADE_LAST_KEY, -1, size, false, quiet);
}

int32_t facade_shmget(int32_t key, uint32_t size, bool probe, bool quiet)
{
    const int32_t errno_before = tls_block.nt_errno;
    const int32_t id = nt_retry([&] { return nt_shm_create(key, size); });
    const int32_t error = tls_block.nt_errno;
    if (id != -1 && probe)
        nt_shmctl(id, NT_IPC_RMID, nullptr);
    else if (id != -1)
        hand_over_from_root(id);
    if (id != -1 || error == NT_EEXIST) {
        tls_block.nt_errno = errno_before; // nothing failed that a later message should show
        return id != -1 ? id : 0;
    }

    if (quiet)
        return -1;
    if (error == NT_ENOMEM)
        std::fputs("ERROR: Not enough available shared memory.\n", stderr);
    else if (error == NT_ENOSPC)
        std::fputs("ERROR: System out of shared memory segments.\n", stderr);
    else
        std::fprintf(stderr, "ERROR: Error %d from shmget.\n", error);
    return -1;
}

void facade_signal_warn_exit(int signal)
{
    nt_signal(signal, facade_signal_warn_exit);
    std::fputs("\nWARNING: Not all segments were loaded.\n", stdout);
    print_hints();
    nt_exit(1);
}
