// The multiplexer reaches the transport through the association layer's driver dispatch.
#include "asf/mux.h"

sl_mux_driver sl_mux_drv = {
    asf_drv_connect, asf_drv_open,         asf_drv_accept,       asf_drv_send,
    asf_drv_recv,    asf_drv_send_oob,     asf_drv_close,        asf_drv_export_state,
    asf_drv_import_state, asf_drv_get_attr,
};
