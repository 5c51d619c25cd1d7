// csmtest: a communication support module of our own for the tests. It frames every buffer (a
// length and a checksum before the data) and scrambles the data reversibly, so that no text
// crosses the wire in clear. Its begin steps exchange one greeting each way: the client names the
// connection's user and the token of its options (`token=WORD`); the server marks the user
// checked only when that token is the one in its own options.
//
// The init argument selects test behaviours, blank-separated: `split` (encode gives each frame in
// two pieces, results 2 then 1; the peer's decode holds the first half with result 4), `noquery`
// (no flag query), `version2` (an ops table of version 2), `fail=N` (the N-th buffer of a
// connection fails with -5008), `wouldblock` (the first encode reports that it would block).
//
// It uses only the services table that it is given, as an outside module would.
#include "asf/csm/csm.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

const csm_services *services;

struct settings {
    bool split;
    bool wouldblock;
    int32_t fail_at; // 0: never
};

struct connection_state {
    settings how;
    bool client;
    char token[64];
    csm_user *user;
    int32_t buffers; // seen by encode and decode
    bool blocked_once;
    std::string *held;   // decode: bytes of an unfinished frame
    csm_buffer *pending; // encode: the second piece of a split frame
};

constexpr size_t HEADER = 8;

uint32_t checksum(const unsigned char *data, size_t size)
{
    uint32_t sum = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        sum = (sum ^ data[i]) * 16777619u;
    return sum;
}

void scramble(unsigned char *data, size_t size, uint32_t seed)
{
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] ^= static_cast<unsigned char>(seed >> 16);
    }
}

void put32(unsigned char *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

uint32_t get32(const unsigned char *at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

csm_buffer *make_buffer(const void *data, size_t size)
{
    csm_buffer *buffer = services->buffer_new_sized(static_cast<int32_t>(size));
    if (buffer && size)
        std::memcpy(buffer->data, data, size);
    return buffer;
}

csm_buffer *frame(const void *data, size_t size)
{
    std::string bytes(HEADER + size, '\0');
    unsigned char *at = reinterpret_cast<unsigned char *>(bytes.data());
    std::memcpy(at + HEADER, data, size);
    put32(at, static_cast<uint32_t>(size));
    put32(at + 4, checksum(at + HEADER, size));
    scramble(at + HEADER, size, static_cast<uint32_t>(size));
    return make_buffer(bytes.data(), bytes.size());
}

int fail(csm_error *error, int32_t code, const char *text)
{
    error->code = code;
    std::snprintf(error->text, sizeof error->text, "csmtest: %s", text);
    return -1;
}

// Takes one whole frame from the front of `held`: 1 with its data, 0 when it is not all there,
// -1 when it is damaged.
int unframe(std::string &held, std::string *data)
{
    if (held.size() < HEADER)
        return 0;
    const unsigned char *at = reinterpret_cast<const unsigned char *>(held.data());
    const uint32_t size = get32(at);
    if (size > (1u << 24))
        return -1;
    if (held.size() < HEADER + size)
        return 0;
    std::string bytes = held.substr(HEADER, size);
    unsigned char *plain = reinterpret_cast<unsigned char *>(bytes.data());
    scramble(plain, size, size);
    if (checksum(plain, size) != get32(at + 4))
        return -1;
    held.erase(0, HEADER + size);
    *data = std::move(bytes);
    return 1;
}

void hold(connection_state *state, const csm_buffer *input)
{
    if (input && input->size > 0)
        state->held->append(static_cast<const char *>(input->data), input->size);
}

std::string option_token(const char *options)
{
    const char *token = options ? std::strstr(options, "token=") : nullptr;
    if (!token)
        return "";
    token += 6;
    return std::string(token, std::strcspn(token, " \t,"));
}

connection_state *new_state(void *value, const csm_connection *connection, int32_t client,
                            const char *options)
{
    connection_state *state =
        static_cast<connection_state *>(services->alloc(sizeof(connection_state)));
    if (!state)
        return nullptr;
    state->how = *static_cast<settings *>(value);
    state->client = client == 1;
    std::snprintf(state->token, sizeof state->token, "%s", option_token(options).c_str());
    state->user = connection ? connection->user : nullptr;
    state->held = new (std::nothrow) std::string;
    if (!state->held) {
        services->free(state);
        return nullptr;
    }
    return state;
}

void drop_state(connection_state *state)
{
    if (!state)
        return;
    delete state->held;
    services->buffer_free(state->pending);
    services->free(state);
}

int CSM_CALL terminate(void *value)
{
    services->free(value);
    return 0;
}

int CSM_CALL query_flags(void *, uint32_t *flags)
{
    *flags = CSM_FLAG_OUT | CSM_FLAG_IN | 0x10000 | 0x20000;
    return 0;
}

// One begin step of either side; the greeting is a frame like any other.
int begin_step(void **slot, void *value, const csm_connection *connection, const csm_buffer *input,
               csm_buffer **output, int32_t client, const char *options, csm_error *error,
               bool client_side)
{
    connection_state *state = static_cast<connection_state *>(*slot);
    if (!state) {
        state = new_state(value, connection, client_side ? 1 : client, options);
        if (!state)
            return fail(error, -5002, "no memory");
        state->client = client_side;
        *slot = state;
    }
    if (client_side && !input) {
        const std::string hello =
            std::string("HELLO ") + (state->user ? state->user->name : "") + " " + state->token;
        *output = frame(hello.data(), hello.size());
        error->kind = CSM_STEP_OUT_INPUT;
        return 0;
    }
    hold(state, input);
    std::string greeting;
    const int got = unframe(*state->held, &greeting);
    if (got == 0) {
        error->kind = state->held->empty() ? CSM_STEP_INPUT : CSM_STEP_PARTIAL;
        return 0;
    }
    // Data that came with the greeting is decoded before the next read.
    const bool data_follows = !state->held->empty();
    if (client_side) {
        if (got < 0 || greeting != "WELCOME") {
            drop_state(state);
            *slot = nullptr;
            return fail(error, -5004, "the server's greeting is damaged");
        }
        error->kind = data_follows ? CSM_STEP_AGAIN : CSM_STEP_DONE;
        return 0;
    }
    char user[64] = "", token[64] = "";
    if (got < 0 || std::sscanf(greeting.c_str(), "HELLO %63s %63s", user, token) < 1) {
        drop_state(state);
        *slot = nullptr;
        return fail(error, -5004, "the client's greeting is damaged");
    }
    if (state->user) {
        std::snprintf(state->user->name, sizeof state->user->name, "%s", user);
        state->user->checked = state->token[0] && std::strcmp(token, state->token) == 0;
    }
    *output = frame("WELCOME", 7);
    error->kind = data_follows ? CSM_STEP_AGAIN : CSM_STEP_DONE;
    return 0;
}

int CSM_CALL client_begin(void **slot, void *value, const csm_connection *connection,
                          const csm_buffer *input, csm_buffer **output, int32_t client,
                          const char *options, csm_error *error)
{
    return begin_step(slot, value, connection, input, output, client, options, error, true);
}

int CSM_CALL server_begin(void **slot, void *value, const csm_connection *connection,
                          const csm_buffer *input, csm_buffer **output, int32_t client,
                          const char *options, csm_error *error)
{
    return begin_step(slot, value, connection, input, output, client, options, error, false);
}

bool fails_now(connection_state *state, const csm_buffer *input)
{
    return input && state->how.fail_at > 0 && ++state->buffers == state->how.fail_at;
}

int CSM_CALL encode(void *opaque, const csm_buffer *input, csm_buffer **output, csm_error *error)
{
    connection_state *state = static_cast<connection_state *>(opaque);
    if (state->pending) {
        *output = state->pending;
        state->pending = nullptr;
        error->kind = CSM_STEP_DONE;
        return 0;
    }
    if (state->how.wouldblock && !state->blocked_once) {
        state->blocked_once = true;
        return fail(error, CSM_ERR_WOULD_BLOCK, "the first write would block");
    }
    if (fails_now(state, input))
        return fail(error, CSM_MODULE_CLOSING, "closing as told");
    if (!input) {
        error->kind = CSM_STEP_INPUT;
        return 0;
    }
    csm_buffer *whole = frame(input->data, input->size);
    if (!whole)
        return fail(error, -5002, "no memory");
    if (!state->how.split || whole->size < 2) {
        *output = whole;
        error->kind = CSM_STEP_DONE;
        return 0;
    }
    const int32_t half = whole->size / 2;
    *output = make_buffer(whole->data, half);
    state->pending = make_buffer(static_cast<char *>(whole->data) + half, whole->size - half);
    services->buffer_free(whole);
    error->kind = CSM_STEP_AGAIN;
    return 0;
}

int CSM_CALL decode(void *opaque, const csm_buffer *input, csm_buffer **output, csm_error *error)
{
    connection_state *state = static_cast<connection_state *>(opaque);
    if (fails_now(state, input))
        return fail(error, CSM_MODULE_CLOSING, "closing as told");
    hold(state, input);
    std::string data;
    const int got = unframe(*state->held, &data);
    if (got < 0)
        return fail(error, -5004, "a frame is damaged");
    if (got == 0) {
        error->kind = state->held->empty() ? CSM_STEP_INPUT : CSM_STEP_PARTIAL;
        return 0;
    }
    if (data == "\x04"
                "BYE")
        return fail(error, CSM_MODULE_CLOSING, "the peer has ended");
    *output = make_buffer(data.data(), data.size());
    error->kind = state->held->size() >= HEADER ? CSM_STEP_AGAIN : CSM_STEP_DONE;
    return 0;
}

int CSM_CALL end(void *opaque, const csm_buffer *, csm_buffer **output, csm_error *error)
{
    drop_state(static_cast<connection_state *>(opaque));
    *output = frame("\x04"
                    "BYE",
                    4);
    error->kind = CSM_STEP_DONE;
    return 0;
}

int CSM_CALL abort_step(void *opaque, const char *, csm_error *)
{
    drop_state(static_cast<connection_state *>(opaque));
    return 0;
}

int CSM_CALL release(void *, csm_buffer *buffer)
{
    services->buffer_free(buffer);
    return 0;
}

} // namespace

extern "C"
#ifndef _WIN32
    __attribute__((visibility("default")))
#endif
    int CSM_CALL
    csm_init(void **value, const csm_services *given, csm_ops *ops, const char *argument,
             uint32_t *flags, csm_error *error)
{
    services = given;
    if (!given || given->version != 1)
        return fail(error, -5001, "unknown services table");
    settings how{};
    bool query = true;
    int32_t version = 1;
    const std::string words = argument ? argument : "";
    for (size_t at = 0; at < words.size();) {
        const size_t stop = std::min(words.find(' ', at), words.size());
        const std::string word = words.substr(at, stop - at);
        at = stop + 1;
        if (word.empty())
            continue;
        if (word == "split")
            how.split = true;
        else if (word == "noquery")
            query = false;
        else if (word == "version2")
            version = 2;
        else if (word == "wouldblock")
            how.wouldblock = true;
        else if (word.rfind("fail=", 0) == 0)
            how.fail_at = std::atoi(word.c_str() + 5);
        else
            return fail(error, -123, "unknown behaviour");
    }
    // A table of another version is refused without a call, so it keeps nothing to terminate.
    settings *kept =
        version == 1 ? static_cast<settings *>(given->alloc(sizeof(settings))) : nullptr;
    if (version == 1 && !kept)
        return fail(error, -5002, "no memory");
    if (kept)
        *kept = how;
    *value = kept;
    *ops = {version,      terminate,    query ? query_flags : nullptr,
            client_begin, server_begin, encode,
            decode,       end,          abort_step,
            release};
    *flags = 0x10000; // of the optional bits, only the first may reach the stack's flags
    return 0;
}
