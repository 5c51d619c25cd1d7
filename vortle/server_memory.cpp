/*
 * Follows addresses found in the server's memory, checking each against the extent of its attached
 * segment before reading; the record lookups start at server_root, which must be set before they
 * are called.
 */
#include "vortle/server_memory.h"

#include <cstring>

const user_control_block *server_root;

std::optional<std::string_view> server_text(shm_addr address)
{
    const char *text = shm_at<const char>(address);
    const uint32_t extent = mt_shm_extent(address);
    // The search is bounded by the rest of the segment.
    const void *end = extent > 0 ? std::memchr(text, '\0', extent) : nullptr;
    if (!end)
        return std::nullopt;
    return std::string_view(text, static_cast<const char *>(end));
}

volatile trace_control_area *server_trace_control()
{
    const auto *record = server_object<const server_trace_record>(server_root->trace_record);
    return record ? server_object<trace_control_area>(record->trace_control) : nullptr;
}

uint32_t server_main_thread_id()
{
    const auto *record = server_object<const server_main_record>(server_root->main_record);
    return record ? record->main_thread_id : 0;
}
