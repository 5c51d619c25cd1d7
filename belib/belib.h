// The server's shared-memory runtime.
//
// The server keeps its state in a set of segments that every process maps at the same addresses, so
// an address stored in that memory is a pointer in all of them. Those addresses are kept as 32-bit
// numbers: whoever did not write one checks it (mt_shm_extent) before following it.
//
// Calls return 0, or -1 with tls_block.nt_errno set; what they have to say goes to the message log.
#pragma once

#include "belib/af_stream.h"
#include "belib/kaio.h"
#include "belib/msglog.h"
#include "belib/mt_alarm.h"
#include "belib/mt_control.h"
#include "belib/mt_ex.h"
#include "belib/mt_exec.h"
#include "belib/mt_options.h"
#include "belib/mt_panic.h"
#include "belib/mt_pool.h"
#include "belib/mt_report.h"
#include "belib/mt_shm.h"
#include "belib/mt_shm_layout.h"
#include "belib/mt_spinlock.h"
#include "belib/mt_thread.h"
