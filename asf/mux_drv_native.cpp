// The native build has no transports: its tests fill the multiplexer's driver table themselves.
#include "asf/mux.h"

sl_mux_driver sl_mux_drv = {};
