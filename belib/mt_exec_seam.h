// Private to the runtime and its tests: the start-without-waiting call of the command runner, which
// tests replace to see the command text that it is handed.
#pragma once

#include "oslib/nt_api.h"

inline int (*mt_exec_nowait_start)(const char *command, uintptr_t flag) = nt_spawn_nowait;
