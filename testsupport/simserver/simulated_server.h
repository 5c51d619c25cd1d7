// Plays the database server: a segment set with the records that lead to a trace facility, and the
// information file through which tools find it. A process can be one server at a time.
#pragma once

#include "belib/belib.h"
#include "vortle/server_attach.h"
#include "vortle/trace_layout.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test
{

// Its name and product directory are those in DELVANTASERVER and DUDODAZAVUD. The creating thread
// is its main thread. Every function throws when it fails.
class SimulatedServer
{
public:
    static constexpr uint32_t default_segment_size = 0x40000;
    static constexpr uint32_t default_buffer_size = 100;

    // The first segment holds the control records, the last the trace buffer and its strings.
    explicit SimulatedServer(const std::vector<uint32_t> &segment_sizes = {default_segment_size,
                                                                           default_segment_size});
    SimulatedServer(const SimulatedServer &) = delete;
    SimulatedServer &operator=(const SimulatedServer &) = delete;
    // The information file stays, as a stopped server's does.
    ~SimulatedServer();

    // Servers that run side by side must not share keys.
    static int32_t base_key_of(uint32_t process_id) { return 0x52000000 + process_id * 256; }

    user_control_block &root() const { return *mt_shm_get_usercbp(); }
    trace_control_area &control() const
    {
        return *shm_at<trace_control_area>(mt_shm_global->trace_control);
    }
    trace_buffer_header &buffer() const { return *shm_at<trace_buffer_header>(control().buffer); }

    // Copies the bytes and a terminator into the shared memory.
    shm_addr store(std::string_view bytes);

    // A record of line 42 of "srv.c" in session 7, written now, for VRF_SQL and VRF_CALL.
    trace_record record(std::string_view format, const std::vector<uint32_t> &arguments = {});
    // Readers see all of the records appear at once.
    void write(const std::vector<trace_record> &records);
    // Records with the messages "record 0", "record 1" and so on, counted over the server's life.
    void write_numbered(uint32_t count);

    void move(uint32_t head, uint32_t tail);
    // Both give an empty buffer: behind the same header, or behind a new one.
    void resize_buffer(uint32_t size);
    void replace_buffer(uint32_t size);

    void dump(const std::string &path) const;

    // The running server of this process, or null.
    static SimulatedServer *current();
    // The control block's message log; empty for standard error.
    void set_log_path(const std::string &path);
    // The pool that the server makes its objects from, in the control block and the root record.
    mt_pool &global_pool() const { return *shm_at<mt_pool>(mcb->global_pool); }
    // A pool as the server makes one, its header taken from the global pool.
    mt_pool *make_pool(const std::string &name, mt_segment_kind kind);
    // Null for a name never made.
    mt_pool *pool(const std::string &name) const;
    // Writes the record at the buffer's head and returns its slot.
    trace_record *append(const trace_record &record);
    // A string stored once for each text.
    shm_addr store_once(const std::string &text);

private:
    void create_control_block();
    void create_segments(const std::vector<uint32_t> &sizes);
    shm_addr allocate(mt_segment_kind kind, uint32_t bytes);

    mt_segment_kind trace_kind_;
    shm_addr strings_ = 0,
             strings_end_ = 0; // the unused rest of the last run of blocks for strings
    uint32_t records_numbered_ = 0;
    std::map<std::string, shm_addr> pools_, stored_;
};

// Fills a pool header as the server does: zeroed, with the magic, kind, name and the flag that
// its lists are not yet initialised.
void init_pool_header(mt_pool *pool, const std::string &name, mt_segment_kind kind);

// The contents of an information file that leads to a segment set, and where the file belongs.
std::string infos_file(int32_t base_key, shm_addr address);
std::string infos_file_path();

} // namespace test
