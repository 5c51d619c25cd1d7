// A transport of our own for the multiplexer's native tests and fuzz target: each receive hands
// out the next scripted chunk (then the peer has closed, or stays silent), every send is kept.
#pragma once

#include "asf/mux.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace mux_test
{

struct Wire {
    std::mutex lock;
    std::deque<std::string> chunks; // what the peer sends, one receive each
    std::string sent;               // what the library sent
    bool silent = false;            // once the chunks are out: time-outs instead of a close
};

inline Wire *wire;

inline int fake_recv(asf_call_context *context, asf_buffer **buffer)
{
    std::lock_guard<std::mutex> hold(wire->lock);
    asf_buffer *into = *buffer;
    if (!into && asf_assoc_take_buffer(context->current, ASF_SLOT_RECV, &into) != 0) {
        net_set_error(context, NET_E_NO_RECV_BUFFER, 0);
        return -1;
    }
    if (wire->chunks.empty()) {
        net_set_error(context, wire->silent ? NET_STATUS_WOULD_BLOCK : NET_E_SYSTEM, 0);
        return -1;
    }
    std::string &chunk = wire->chunks.front();
    const size_t n = std::min(chunk.size(), size_t(into->size));
    memcpy(into->base, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty())
        wire->chunks.pop_front();
    into->data = into->base;
    into->length = int32_t(n);
    *buffer = into;
    return 0;
}

inline int fake_send(asf_call_context *context, asf_buffer *buffer)
{
    {
        std::lock_guard<std::mutex> hold(wire->lock);
        wire->sent.append(reinterpret_cast<char *>(buffer->data), size_t(buffer->length));
    }
    net_give_back(context, ASF_SLOT_SEND, buffer);
    return 0;
}

// The transport's part of a new connection: its driver state and its four buffers.
inline int fake_open(asf_call_context *context)
{
    if (asf_assoc_alloc_driver_state(context) != 0)
        return -1;
    asf_association *association = context->current;
    association->connection = &association->driver_state->connection;
    association->ops = &association->driver_state->connection.ops;
    return net_alloc_buffers(association->connection, association, context);
}

inline int fake_connect(asf_call_context *context, const asf_transport_request *)
{
    return fake_open(context);
}

inline int fake_listen(asf_call_context *, const asf_transport_request *, int)
{
    return 0;
}

inline int fake_accept(asf_call_context *context, asf_association *accepted, asf_peer_info **)
{
    asf_association *listening = context->current;
    context->current = accepted;
    const int result = fake_open(context);
    context->current = listening;
    return result;
}

inline int fake_close(asf_call_context *context, uint32_t)
{
    net_free_buffers(context->current->connection, context);
    asf_assoc_free_driver_state(context->current);
    return 0;
}

inline int fake_urgent(asf_call_context *context, asf_buffer *buffer)
{
    {
        std::lock_guard<std::mutex> hold(wire->lock);
        wire->sent += "<urgent>";
    }
    asf_assoc_put_buffer(context->current, ASF_SLOT_SEND | ASF_SLOT_URGENT, buffer);
    return 0;
}

// The library's global block with its lock, and the stand-in transport, for one test.
class Library
{
public:
    Library()
    {
        wire = &wire_;
        sl_mux_drv = {fake_connect, fake_listen, fake_accept, fake_send, fake_recv,
                      fake_urgent,  fake_close,  nullptr,     nullptr,   nullptr};
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        asf_lock_create(&asf_global->lock, "asf_global");
    }
    ~Library()
    {
        asf_lock_destroy(asf_global->lock);
        asf_free(0, asf_global);
        asf_global = nullptr;
        wire = nullptr;
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    Wire wire_;
};

// An association with its request block, current in its own call context.
struct Association {
    explicit Association(int32_t kind = ASF_KIND_SERVER)
    {
        association = asf_assoc_create(&context, kind, nullptr);
        context.current = association;
        context.mode = 1;
        context.timeout_ms = -1;
        asf_assoc_attach_request(&context, 0, "mw", "soctcp");
    }
    ~Association()
    {
        asf_assoc_detach_request(association);
        asf_assoc_destroy(association);
    }
    Association(const Association &) = delete;
    Association &operator=(const Association &) = delete;
    sl_mux_session *session() const { return sl_mux_session_of(association); }

    asf_call_context context{};
    asf_association *association = nullptr;
};

inline std::string header(int length, int type, int session, int extra = 0)
{
    return {char(length >> 8), char(length), char(type), char(session), char(extra >> 8),
            char(extra)};
}

} // namespace mux_test
