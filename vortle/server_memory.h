// The one way into the server's memory. An address that comes from there may be stale or damaged,
// so it is followed only when all that is read lies inside one attached segment.
#pragma once

#include "belib/belib.h"
#include "vortle/trace_layout.h"

#include <optional>
#include <string_view>

// The server's root record, set by the attach or by the dump loader once it has been checked.
extern const user_control_block *server_root;

// `count` objects at the address; null when they are not all there.
template <typename T> T *server_object(shm_addr address, uint32_t count = 1)
{
    const uint32_t extent = mt_shm_extent(address);
    return extent > 0 && count <= extent / sizeof(T) ? shm_at<T>(address) : nullptr;
}

// None when the text does not end inside its segment.
std::optional<std::string_view> server_text(shm_addr address);

// Null when the server has no trace facility. Volatile: the server reads and writes it meanwhile.
volatile trace_control_area *server_trace_control();

// 0 when it cannot be found.
uint32_t server_main_thread_id();
