/*
 * Builds a segment set in this process, fills it with the records that lead from the global header
 * to a trace buffer, and writes the information file that names the set. Construction runs in a
 * fixed order: segments first, because all else is allocated from them, then the control records,
 * the buffer and the control block, and the information file last. Trace data goes from record(),
 * which stores the strings, through write(), which fills ring slots, to move(), which publishes
 * the indices. The pool library and the trace hooks reach the same state through mt_shm_global,
 * mcb and running_server.
 */
#include "testsupport/simserver/simulated_server.h"

#include "oslib/oslib.h"
#include "testsupport/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace test
{

static std::string variable(const char *name)
{
    const char *value = std::getenv(name);
    // A std::string must not be built from null, so an unset variable ends here with its name in
    // the message. One that is set but empty passes.
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

std::string infos_file_path()
{
    // With DUDODAZAVUD "C:/p" and DELVANTASERVER "simulated" this gives
    // "C:/p/etc/.infos.simulated".
    return variable("DUDODAZAVUD") + "/etc/.infos." + variable("DELVANTASERVER");
}

// The first record has the wanted subtype and the second the wanted type, so a reader that tests
// only one of the two stops at base key 1 and address 0.
std::string infos_file(int32_t base_key, shm_addr address)
{
    // A reader has to pass over records of other kinds.
    infos_record records[] = {
        {2, INFOS_SHM_SUBTYPE, 0, 1, 0, 0, ""},
        {INFOS_SHM_TYPE, 2, 0, 1, 0, 0, ""},
        {INFOS_SHM_TYPE, INFOS_SHM_SUBTYPE, 0, base_key, address, 0, ""},
    };
    // The names start out zeroed and the last byte is left alone, so a name that is too long is
    // cut but stays terminated.
    for (infos_record &record : records)
        variable("DELVANTASERVER").copy(record.server_name, sizeof record.server_name - 1);
    // The length is passed along because the records contain zero bytes, at which a plain C string
    // would end.
    return {reinterpret_cast<const char *>(records), sizeof records};
}

// Trace data goes to virtual segments if there are any. A set of one segment has just the resident
// one, so everything shares it.
SimulatedServer::SimulatedServer(const std::vector<uint32_t> &segment_sizes)
    : trace_kind_(segment_sizes.size() > 1 ? MT_SEG_VIRTUAL : MT_SEG_RESIDENT)
{
    nt_signal_dispatch(); // gives the thread the message queue that probes are posted to
    create_segments(segment_sizes);

    mt_shm_global->user_control = allocate(MT_SEG_RESIDENT, sizeof(user_control_block));
    // control() goes through this address, so it must be set before replace_buffer() stores the
    // buffer there.
    mt_shm_global->trace_control = allocate(MT_SEG_RESIDENT, sizeof(trace_control_area));
    root().main_record = allocate(MT_SEG_RESIDENT, sizeof(server_main_record));
    root().trace_record = allocate(MT_SEG_RESIDENT, sizeof(server_trace_record));
    shm_at<server_main_record>(root().main_record)->main_thread_id = nt_thread_id();
    shm_at<server_trace_record>(root().trace_record)->trace_control = mt_shm_global->trace_control;
    replace_buffer(default_buffer_size);
    create_control_block();
    root().server_state = 1;

    write_file(infos_file_path(),
               infos_file(mt_shm_global->base_key, mt_shm_global->first_segment));
}

// Set while a server runs. While it is null, the trace hooks write no record and return null or 0.
static SimulatedServer *running_server;

SimulatedServer::~SimulatedServer()
{
    // The hooks lose the server and mcb is cleared before the detach, since both lead to memory
    // that goes away with the segments.
    running_server = nullptr;
    mcb = nullptr;
    mt_server_mode = 0;
    mt_shm_detach_all();
}

SimulatedServer *SimulatedServer::current()
{
    return running_server;
}

void init_pool_header(mt_pool *pool, const std::string &name, mt_segment_kind kind)
{
    *pool = {};
    pool->po_magic = PO_MAGIC;
    pool->kind = kind;
    // The header was zeroed above, so a name cut to fit still ends in a zero byte.
    name.copy(pool->name, sizeof pool->name - 1);
    pool->flags = MT_POOL_UNINITIALISED;
}

// The global pool's header is allocated straight from the segment, because make_pool() takes its
// headers from that very pool.
void SimulatedServer::create_control_block()
{
    auto *block = shm_at<struct mcb>(allocate(MT_SEG_RESIDENT, sizeof(struct mcb)));
    *block = {};
    block->log_day = MT_LOG_DAY_NONE;
    auto *global = shm_at<mt_pool>(allocate(MT_SEG_RESIDENT, sizeof(mt_pool)));
    init_pool_header(global, "global", MT_SEG_RESIDENT);
    block->global_pool = root().global_pool = shm_addr_of(global);
    mcb = block;
    mt_server_mode = 1;
    // Reports reach the message log, as a server's default configuration has them.
    mt_shm_global->warn_flags = mt_shm_global->fail_flags = MT_REPORT_PRINT | MT_REPORT_NO_PROGRAM;
    // Comes after the buffer exists: from here on a pool's trace point finds the server and
    // appends to that buffer.
    running_server = this;
}

void SimulatedServer::set_log_path(const std::string &path)
{
    // A path exactly as long as the field is refused too, as it would leave no room for the
    // terminator.
    if (path.size() >= sizeof mcb->log_path)
        throw std::runtime_error("log path too long");
    // Clears the whole field, or the end of a longer earlier path would remain: "xy" over "abcdef"
    // would read "xycdef".
    std::fill(std::begin(mcb->log_path), std::end(mcb->log_path), '\0');
    path.copy(mcb->log_path, path.size());
}

mt_pool *SimulatedServer::make_pool(const std::string &name, mt_segment_kind kind)
{
    auto *pool = static_cast<mt_pool *>(mt_shm_malloc(&global_pool(), sizeof(mt_pool), 1));
    if (!pool)
        throw std::runtime_error("the global pool is full");
    init_pool_header(pool, name, kind);
    // A name made again now leads to the new pool; the earlier header stays allocated in the
    // global pool.
    pools_[name] = shm_addr_of(pool);
    return pool;
}

mt_pool *SimulatedServer::pool(const std::string &name) const
{
    const auto found = pools_.find(name);
    return found == pools_.end() ? nullptr : shm_at<mt_pool>(found->second);
}

trace_record *SimulatedServer::append(const trace_record &record)
{
    // Taken before write() moves the head on. With 100 slots and the head at 99, the record is in
    // slot 99 while the head is already 0. The returned slot holds the record until the ring comes
    // round to it again.
    const uint32_t slot = buffer().head;
    write({record});
    return shm_at<trace_record>(buffer().records) + slot;
}

shm_addr SimulatedServer::store_once(const std::string &text)
{
    // One lookup serves both cases: a new text gets a placeholder that is replaced by its address,
    // and a known text returns the address it has without using more shared memory.
    const auto [entry, is_new] = stored_.try_emplace(text, 0);
    if (is_new)
        entry->second = store(text);
    return entry->second;
}

void SimulatedServer::create_segments(const std::vector<uint32_t> &sizes)
{
    // The global header lives here until the first segment exists to hold it.
    static mt_shm_header header;
    // The header is static, so it still holds the values of any server that this process ran
    // before.
    header = {};
    header.magic = MT_SHM_HEADER_MAGIC;
    header.first_segment = SERVER_DEFAULT_ADDRESS;
    // Keys of neighbouring process ids lie 256 apart; process 1000 gets 0x5203E800.
    header.base_key = base_key_of(GetCurrentProcessId());
    header.min_piece_size = NT_SHM_ALIGNMENT;
    mt_shm_global = &header;

    for (const uint32_t size : sizes) {
        // The global pointer still names the local header only until the first segment has been
        // added.
        const bool first = mt_shm_global == &header;
        if (mt_shm_add_segment(size, first ? MT_SEG_RESIDENT : MT_SEG_VIRTUAL, false) == -1) {
            mt_shm_detach_all();
            throw std::runtime_error("cannot create a segment");
        }
        if (first) {
            const shm_addr start = header.first_segment;
            void *place = shm_at(start + mt_shm_global_offset(*shm_at<segment_t>(start)));
            // Copies the header as it stands after the first add and switches to the copy, so that
            // later segments are added under the header in shared memory.
            mt_shm_global = new (place) mt_shm_header(header);
        }
    }
}

// Hands out whole blocks. Nothing here gives them back, so they stay in use until the segments are
// detached.
shm_addr SimulatedServer::allocate(mt_segment_kind kind, uint32_t bytes)
{
    void *blocks = mt_shm_alloc_blocks(kind, bytes);
    if (!blocks)
        throw std::runtime_error("the shared memory is full");
    return shm_addr_of(blocks);
}

// Packs strings one after another into a run of blocks. "srv.c" takes 6 bytes with its terminator.
// A string that does not fit the rest of the run starts a new one, and that rest stays unused. At
// first both ends are 0, so the first string allocates.
shm_addr SimulatedServer::store(std::string_view bytes)
{
    const uint32_t needed = bytes.size() + 1;
    if (needed > strings_end_ - strings_) {
        strings_ = allocate(trace_kind_, needed);
        strings_end_ = strings_ + mt_shm_blocks_for(needed) * MT_BLOCK_SIZE;
    }
    bytes.copy(shm_at<char>(strings_), bytes.size());
    return std::exchange(strings_, strings_ + needed);
}

trace_record SimulatedServer::record(std::string_view format,
                                     const std::vector<uint32_t> &arguments)
{
    trace_record record{.file = store("srv.c"),
                        .line = 42,
                        .time = static_cast<int32_t>(std::time(nullptr)),
                        .stamp = buffer().stamp,
                        .component = 55,
                        .feature = 3,
                        .pid = 1234,
                        .csvr = 1,
                        .thrd = 17,
                        .session = 7,
                        .trans = 0xABC,
                        .rstcb = 0xC01F00,
                        .format = store(format),
                        .arguments = {}};
    // Arguments beyond the record's words are dropped, and words without an argument stay zero.
    std::copy_n(arguments.begin(), std::min<size_t>(arguments.size(), TRACE_ARGUMENT_WORDS),
                record.arguments);
    return record;
}

// Equal indices mean an empty ring, so one slot stays free and 100 slots hold 99 records. With
// head 99 and tail 0, the next record fills slot 99 and the head wraps to 0; the tail then moves
// to 1, which drops the oldest record.
void SimulatedServer::write(const std::vector<trace_record> &records)
{
    const uint32_t size = control().size;
    uint32_t head = buffer().head, tail = buffer().tail;
    for (const trace_record &record : records) {
        shm_at<trace_record>(buffer().records)[head] = record;
        head = (head + 1) % size;
        if (head == tail)
            tail = (tail + 1) % size;
    }
    // The indices move only after all slots are filled, so a reader is not led to a slot still
    // being written.
    move(head, tail);
}

void SimulatedServer::write_numbered(uint32_t count)
{
    // record() runs once, so all these records share one copy of the file name and the format and
    // differ only in their number.
    std::vector<trace_record> records(count, record("record %d"));
    for (trace_record &record : records)
        record.arguments[0] = records_numbered_++;
    write(records);
}

void SimulatedServer::move(uint32_t head, uint32_t tail)
{
    // One store, so that a reader never sees one index moved without the other.
    std::atomic_ref(*shm_at<uint64_t>(control().buffer)).store(uint64_t{tail} << 32 | head);
}

void SimulatedServer::resize_buffer(uint32_t size)
{
    // Allocates first, so that a failure leaves the old buffer as it was.
    const shm_addr records = allocate(trace_kind_, size * sizeof(trace_record));
    // The ring is emptied before its records move, so the old indices are not applied to the new
    // slots.
    move(0, 0);
    std::atomic_ref(buffer().records).store(records);
    control().size = control().next_size = size;
}

void SimulatedServer::replace_buffer(uint32_t size)
{
    const shm_addr header = allocate(trace_kind_, sizeof(trace_buffer_header));
    // The header gets its records before control() names it, so a reader that follows the new
    // address finds them.
    shm_at<trace_buffer_header>(header)->records =
        allocate(trace_kind_, size * sizeof(trace_record));
    std::atomic_ref(control().buffer).store(header);
    control().size = control().next_size = size;
}

void SimulatedServer::dump(const std::string &path) const
{
    if (mt_shm_dump_abort(path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

} // namespace test
