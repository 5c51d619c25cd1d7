// The client runtime: settings, message texts the per-thread state behind them, SQL date, interval
// and decimal values, and the registry library, whose own conventions registry/reg_keys.h states.
//
// Failures are negative codes; nothing is printed and nothing throws. State is per thread, built
// on first use and never freed, so no call takes a lock. The program supplies hook_noop
// (common/program_hooks.h). None of these headers needs windows.h.
#pragma once

#include "clientrt/arena.h"
#include "clientrt/bstream.h"
#include "clientrt/client_context.h"
#include "clientrt/client_locale.h"
#include "clientrt/date_value.h"
#include "clientrt/datetime.h"
#include "clientrt/dec_value.h"
#include "clientrt/environment.h"
#include "clientrt/error_codes.h"
#include "clientrt/messages.h"
#include "clientrt/thread_state.h"
#include "clientrt/trusted_hosts.h"
#include "clientrt/value_helpers.h"

#ifdef _WIN32
#include "clientrt/net_lookup.h"
#include "clientrt/registry/langinfo.h"
#include "clientrt/registry/reg_environment.h"
#include "clientrt/registry/reg_hosts.h"
#include "clientrt/registry/reg_keys.h"
#include "clientrt/registry/reg_netrc.h"
#include "clientrt/registry/reg_servers.h"
#endif
