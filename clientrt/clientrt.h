// The client runtime: settings, message texts and the per-thread state behind them.
//
// Failures are negative codes; nothing is printed and nothing throws. State is per thread, built
// on first use and never freed, so no call takes a lock. The program supplies hook_noop
// (common/program_hooks.h). None of these headers needs windows.h.
#pragma once

#include "clientrt/arena.h"
#include "clientrt/client_context.h"
#include "clientrt/client_locale.h"
#include "clientrt/environment.h"
#include "clientrt/error_codes.h"
#include "clientrt/messages.h"
#include "clientrt/thread_state.h"
