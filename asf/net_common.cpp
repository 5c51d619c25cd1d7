// What every transport shares and that makes no system call: the buffers of a connection, the
// error pair, the no-wait flag and the hooks with fixed answers.
#include "asf/asf.h"

#include "oslib/nt_api.h"

#include <cstring>

namespace
{

asf_buffer *new_buffer(int32_t size, int32_t offset, uint8_t *storage)
{
    auto *buffer = static_cast<asf_buffer *>(asf_zalloc(1, sizeof(asf_buffer)));
    if (!buffer)
        return nullptr;
    if (!storage) {
        storage = static_cast<uint8_t *>(asf_zalloc(1, size_t(size)));
        if (!storage) {
            asf_free(1, buffer);
            return nullptr;
        }
    }
    buffer->base = storage;
    buffer->size = size;
    buffer->offset = offset;
    buffer->data = storage + offset;
    buffer->length = 0;
    return buffer;
}

void delete_buffer(asf_buffer *buffer, bool with_data)
{
    if (!buffer)
        return;
    if (with_data)
        asf_free(1, buffer->base);
    asf_free(1, buffer);
}

} // namespace

int net_alloc_buffers(net_connection *connection, asf_association *association,
                      asf_call_context *context)
{
    if (connection->buffer_size <= 0)
        connection->buffer_size = NET_DEFAULT_BUFFER_SIZE;
    const int32_t room = association->header_room;
    asf_buffer *made[4] = {
        new_buffer(connection->buffer_size, room, nullptr),
        new_buffer(connection->buffer_size, room, nullptr),
        new_buffer(1, 0, nullptr),
        new_buffer(1, 0, association->urgent_byte),
    };
    static const uint32_t slots[4] = {ASF_SLOT_SEND, ASF_SLOT_RECV, ASF_SLOT_SEND | ASF_SLOT_URGENT,
                                      ASF_SLOT_RECV | ASF_SLOT_URGENT};
    bool complete = made[0] && made[1] && made[2] && made[3];
    if (!complete)
        tls_block.nt_errno = NT_ENOMEM;
    for (int i = 0; complete && i < 4; ++i)
        complete = association->slots[i] == nullptr;
    if (!complete) {
        for (int i = 0; i < 4; ++i)
            delete_buffer(made[i], i != 3);
        net_set_error(context, NET_E_MEMORY, tls_block.nt_errno);
        return -1;
    }
    for (int i = 0; i < 4; ++i)
        asf_assoc_put_buffer(association, slots[i], made[i]);
    made[1]->data = made[1]->base;
    return 0;
}

int net_free_buffers(net_connection *connection, asf_call_context *context)
{
    asf_association *association = context ? context->current : nullptr;
    if (asf_assoc_valid_back(association)) {
        static const uint32_t slots[4] = {ASF_SLOT_SEND, ASF_SLOT_RECV,
                                          ASF_SLOT_SEND | ASF_SLOT_URGENT,
                                          ASF_SLOT_RECV | ASF_SLOT_URGENT};
        for (int i = 0; i < 4; ++i) {
            asf_buffer *buffer = nullptr;
            if (asf_assoc_take_buffer(association, slots[i], &buffer) == 0)
                delete_buffer(buffer, i != 3);
        }
    }
    if (connection->priv) {
        asf_free(1, connection->priv);
        connection->priv = nullptr;
    }
    return 0;
}

void net_set_error(asf_call_context *context, int32_t code, int32_t second_code)
{
    context->code = code;
    context->second_code = second_code;
}

int32_t net_request_buffer_size(const asf_transport_request *request)
{
    return request && request->buffer_size > 0 ? request->buffer_size : NET_DEFAULT_BUFFER_SIZE;
}

void net_give_back(asf_call_context *context, uint32_t slot, asf_buffer *buffer)
{
    if (buffer->flags != ASF_BUFFER_CALLERS_OWN)
        asf_assoc_put_buffer(context->current, slot, buffer);
}

int net_all_digits(const char *text)
{
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return 0;
    return 1;
}

int net_set_nowait(net_connection *connection)
{
    tls_block.nt_errno = 0;
    connection->flags |= NET_NOWAIT;
    return 0;
}

int net_clear_nowait(net_connection *connection)
{
    tls_block.nt_errno = 0;
    connection->flags &= ~NET_NOWAIT;
    return 0;
}

int net_layer_init_hook()
{
    return 0;
}

int net_conn_change_hook()
{
    return 0;
}

int net_conn_release_hook()
{
    return -1;
}
