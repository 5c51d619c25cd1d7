// The process's client locale.
#pragma once

#include <cstdint>

struct zm_locale;

// Sets the client locale up on first use: 0, or a negative code after which a later call retries.
int32_t locale_env_ensure_init();

// The client locale object: null until a set-up provides one. A set-up, or a test, stores it here.
zm_locale *&client_locale();
