// First use of the client runtime in the process.
#include "clientrt/client_context.h"

#include "clientrt/client_locale.h"
#include "common/program_hooks.h"

#include <atomic>

client_context *client_ctx_get()
{
    static constinit client_context context;
    static constinit std::atomic_flag created;

    // Marked first: the hook and the set-up come back here through their own env_get calls.
    if (created.test_and_set())
        return &context;
    hook_noop();
    return locale_env_ensure_init() == 0 ? &context : nullptr;
}
