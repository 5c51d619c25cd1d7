// The server writes while the viewer reads, and there is no lock. Each step therefore takes a
// fresh, checked copy of the buffer's state and works on that copy alone.
#include "vortle/trace_view.h"

#include "oslib/oslib.h"
#include "vortle/server_memory.h"
#include "vortle/trace_format.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

constexpr uint32_t full_margin = 20;
constexpr int poll_ms = 10;

void report_skipped()
{
    trace_output_write("buffer overrun or formatting error, records skipped\n");
}

// A margin of the whole buffer would leave nothing to read.
uint32_t safety_margin(const trace_ring &ring)
{
    return ring.size > full_margin ? full_margin : std::max(ring.size / 2, 1u);
}

// Slots from one index forward to another.
uint32_t distance(const trace_ring &ring, uint32_t from, uint32_t to)
{
    return (to + ring.size - from) % ring.size;
}

bool writer_clear(const trace_ring &ring)
{
    return ring.header.tail < ring.header.head &&
           safety_margin(ring) < ring.size - ring.header.head;
}

// With so few records the margin would reach past the writer, into slots of an earlier round.
bool margin_passes_head(const trace_ring &ring)
{
    return distance(ring, ring.header.tail, ring.header.head) < safety_margin(ring);
}

// The control area stays where the server made it, so a view looks it up once; what it holds is
// read anew at every step.
using control_area = const volatile trace_control_area *;

// None when the control area's buffer is not one that can be read.
std::optional<trace_ring> read_ring(control_area control, shm_addr buffer)
{
    const auto *header = server_object<const volatile trace_buffer_header>(buffer);
    if (!header || !control)
        return std::nullopt;
    const trace_ring ring{{header->head, header->tail, header->records, header->stamp},
                          static_cast<uint32_t>(control->size)};
    if (ring.header.head >= ring.size || ring.header.tail >= ring.size ||
        !server_object<const trace_record>(ring.header.records, ring.size))
        return std::nullopt;
    return ring;
}

shm_addr current_buffer(control_area control)
{
    return control ? control->buffer : 0;
}

// False for an empty slot.
bool print_slot(const trace_ring &ring, uint32_t index, bool plain, bool full)
{
    const trace_record record = shm_at<const trace_record>(ring.header.records)[index];
    if (!record.file)
        return false;
    if (!format_trace_record(record, ring.header, plain, full))
        report_skipped();
    return true;
}

void wait_for_server()
{
    std::fflush(stdout);
    nt_poll(nullptr, 0, poll_ms);
    const uint32_t thread_id = server_main_thread_id();
    // Thread ids are reused: that of a dumped server may be this program's by now.
    if (thread_id == nt_thread_id() || nt_kill(thread_id, 0) == -1) {
        trace_output_write("The server process " + std::to_string(static_cast<int32_t>(thread_id)) +
                           " is gone!\n");
        nt_exit(0);
    }
}

// Whether the buffer has been emptied under a reader at `index`.
bool emptied(const trace_ring &ring, uint32_t index)
{
    return ring.header.tail == 0 && index > ring.header.head;
}

// Prints records as they come. Returns when the server has replaced, shrunk or emptied the buffer.
void follow_buffer(control_area control, shm_addr buffer, const trace_ring &first, bool plain,
                   bool full)
{
    uint32_t index = margin_passes_head(first) ? first.header.tail : view_start_index(first);
    bool printed = false, looked_emptied = false;
    for (;;) {
        const auto ring = read_ring(control, buffer);
        if (!ring || current_buffer(control) != buffer || index >= ring->size)
            return;
        if (printed)
            index = margin_passes_head(*ring) ? (index + 1) % ring->size
                                              : view_next_index(index, *ring);

        // A writer between moving the head and the tail can look like this too, but not for long.
        const bool looks_emptied = emptied(*ring, index);
        if (looks_emptied && looked_emptied)
            return;
        looked_emptied = looks_emptied;

        printed =
            !looks_emptied && index != ring->header.head && print_slot(*ring, index, plain, full);
        if (!printed)
            wait_for_server();
    }
}

} // namespace

uint32_t view_start_index(const trace_ring &ring)
{
    return (ring.header.tail + (writer_clear(ring) ? 0 : safety_margin(ring))) % ring.size;
}

uint32_t view_next_index(uint32_t index, const trace_ring &ring)
{
    const uint32_t next = (index + 1) % ring.size;
    if (writer_clear(ring) || distance(ring, ring.header.tail, next) >= safety_margin(ring))
        return next;
    trace_output_write("possible buffer overrun, skipping ahead\n");
    return view_start_index(ring);
}

void view_once(bool plain, bool full)
{
    const control_area control = server_trace_control();
    const shm_addr buffer = current_buffer(control);
    auto ring = read_ring(control, buffer);
    if (!ring)
        return report_skipped();
    if (ring->header.head == ring->header.tail)
        return;

    // At most once round: a skip can pass over the head, and the writer can keep moving it.
    uint32_t index = view_start_index(*ring);
    for (uint32_t walked = 0; walked < ring->size && index != ring->header.head;) {
        if (!print_slot(*ring, index, plain, full))
            return;
        ring = read_ring(control, buffer);
        if (!ring || index >= ring->size)
            return report_skipped();
        const uint32_t next = view_next_index(index, *ring);
        walked += next == index ? ring->size : distance(*ring, index, next);
        index = next;
    }
}

void view_tail(bool plain, bool full)
{
    const control_area control = server_trace_control();
    for (bool reported = false;; wait_for_server()) {
        const shm_addr buffer = current_buffer(control);
        if (const auto ring = read_ring(control, buffer)) {
            reported = false;
            follow_buffer(control, buffer, *ring, plain, full);
        } else if (buffer && !reported) {
            reported = true;
            report_skipped();
        }
    }
}

void view_trace(bool plain, bool full, bool tail)
{
    trace_output_begin();
    print_column_header(full);
    if (current_buffer(server_trace_control())) {
        if (tail)
            view_tail(plain, full);
        view_once(plain, full);
    }
    trace_output_end();
}
