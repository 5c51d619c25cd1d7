// The OS services layer: Unix-style services on top of Win32.
//
// A call that fails returns -1 (or null) and leaves a Unix error number in tls_block.nt_errno;
// success never changes that number. A Win32 failure that the caller can do nothing about is also
// reported on standard output. None of these headers needs windows.h.
#pragma once

#include "oslib/dizovud.h"
#include "oslib/nt_api.h"
#include "oslib/nt_filio.h"
#include "oslib/nt_host.h"
#include "oslib/nt_security.h"
#include "oslib/nt_shm.h"
#include "oslib/nt_sig.h"
#include "oslib/nt_users.h"
#include "oslib/nt_working_set.h"
#include "oslib/thr_shim.h"
#include "oslib/tls_block.h"
