// Nothing in the trace utility's own commands calls the library yet, and the linker drops what
// nothing reaches. This table reaches every entry point; the program names it as a root.
#include "asf/asf.h"
#include "asf/srv_lookup.h"

extern "C" {
extern const void *const asf_entry_points[];
__attribute__((used)) const void *const asf_entry_points[] = {
    reinterpret_cast<const void *>(asf_assoc_create),
    reinterpret_cast<const void *>(asf_assoc_destroy),
    reinterpret_cast<const void *>(asf_assoc_attach_request),
    reinterpret_cast<const void *>(asf_assoc_detach_request),
    reinterpret_cast<const void *>(asf_assoc_share_driver_state),
    reinterpret_cast<const void *>(asf_assoc_info),
    reinterpret_cast<const void *>(asf_assoc_inherit_size),
    reinterpret_cast<const void *>(asf_list_link),
    reinterpret_cast<const void *>(asf_list_move),
    reinterpret_cast<const void *>(asf_global_setup),
    reinterpret_cast<const void *>(asf_global_free),
    reinterpret_cast<const void *>(asf_dbg_init),
    reinterpret_cast<const void *>(asf_drv_connect),
    reinterpret_cast<const void *>(asf_drv_open),
    reinterpret_cast<const void *>(asf_drv_accept),
    reinterpret_cast<const void *>(asf_drv_send),
    reinterpret_cast<const void *>(asf_drv_recv),
    reinterpret_cast<const void *>(asf_drv_send_oob),
    reinterpret_cast<const void *>(asf_drv_close),
    reinterpret_cast<const void *>(asf_drv_export_state),
    reinterpret_cast<const void *>(asf_drv_import_state),
    reinterpret_cast<const void *>(asf_drv_control),
    reinterpret_cast<const void *>(asf_drv_get_attr),
    reinterpret_cast<const void *>(asf_drv_init_all),
    reinterpret_cast<const void *>(asf_drv_term_all),
    reinterpret_cast<const void *>(asf_buf_create),
    reinterpret_cast<const void *>(asf_buf_free),
    reinterpret_cast<const void *>(net_get_protocols),
    reinterpret_cast<const void *>(net_layer_init_hook),
    reinterpret_cast<const void *>(net_conn_change_hook),
    reinterpret_cast<const void *>(net_conn_release_hook),
    reinterpret_cast<const void *>(asf_srv_lookup),
    reinterpret_cast<const void *>(asf_read_server_entries),
    reinterpret_cast<const void *>(asf_srv_init_hook),
    reinterpret_cast<const void *>(asf_srv_term_hook),
    nullptr,
};
}
