// The process's one client context. Its fields are there for the program's hook_noop to fill in;
// the runtime reads none of them.
#pragma once

#include <cstdint>

struct client_context {
    int32_t handles[4] = {-1, -1, -1, -1};
    int32_t flags = 0;
    char database[258] = "";
    char server[256] = "";
    char user[256] = "";
};

// The first call runs hook_noop and the client locale set-up, and returns null if that fails.
client_context *client_ctx_get();
