// The process's client locale.
#pragma once

#include <cstdint>

// Sets the client locale up on first use: 0, or a negative code after which a later call retries.
int32_t locale_env_ensure_init();
