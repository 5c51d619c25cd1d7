// The locale library: code sets, locale specifiers, and locale objects loaded from data files.
//
// The library reaches the environment, memory, files and the clock through replaceable hooks
// (zm_hooks.h), makes no Win32 call, throws nothing and prints nothing but its debug log.
//
// Most functions take an error object first: a locale, a converter, or any 32-bit word. A call that
// fails stores a ZM_E number there and returns -1, null or ZM_NO_CODESET; a call that succeeds
// leaves the word alone. A null error object is allowed and receives nothing.
//
// The hooks, the registry cache and the shared locales are process-wide and unlocked: set them up
// and tear them down from one thread. Functions marked ZM_API are exported (exports.txt).
#pragma once

#include "locale/zm_base.h"
#include "locale/zm_collate.h"
#include "locale/zm_ctype.h"
#include "locale/zm_calendar.h"
#include "locale/zm_date.h"
#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_numeric.h"
#include "locale/zm_memory.h"
#include "locale/zm_registry.h"
#include "locale/zm_spec.h"
#include "locale/zm_spec_transform.h"
#include "locale/zm_table.h"
#include "locale/zm_time.h"
#include "locale/zm_cv.h"
#include "locale/zm_strings.h"
