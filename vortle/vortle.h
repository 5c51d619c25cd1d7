// The trace utility: reads and changes the trace facility of a running server, or of a dump.
//
// One command runs in a process. The server's memory is attached (or re-created from the dump) at
// the server's own addresses and used without a lock; no address found in it is followed unchecked.
#pragma once

#include "vortle/dump_loader.h"
#include "vortle/facade_loader.h"
#include "vortle/server_attach.h"
#include "vortle/server_memory.h"
#include "vortle/trace_commands.h"
#include "vortle/trace_format.h"
#include "vortle/trace_layout.h"
#include "vortle/trace_names.h"
#include "vortle/trace_view.h"
