// Creation of the per-thread state, and its two status words.
#include "clientrt/thread_state.h"

#include "clientrt/error_codes.h"
#include "oslib/tls_block.h"

#include <new>

lib_thread_state *tstate_get()
{
    if (!tls_block.client_state)
        tls_block.client_state = new (std::nothrow) lib_thread_state{};
    return tls_block.client_state;
}

int32_t tstate_get_error()
{
    const lib_thread_state *state = tstate_get();
    return state ? state->last_error : ERR_NO_MEMORY;
}

void tstate_set_error(int32_t code)
{
    if (lib_thread_state *state = tstate_get())
        state->last_error = code;
}

int32_t tstate_get_status()
{
    const lib_thread_state *state = tstate_get();
    return state ? state->locale_status : ERR_NO_MEMORY;
}

int32_t tstate_set_status(int32_t value)
{
    if (lib_thread_state *state = tstate_get())
        state->locale_status = value;
    return value;
}
