// Driver dispatch: how an association reaches its transport. The row of the protocol table is
// found by the protocol name at the end of an address; connect, listen and import go through the
// row, everything after them through the connection's own copy of the vector.
#include "asf/asf.h"

#include <cstring>

namespace
{

void set_error(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
}

// The current association's driver state, or null with -25546.
asf_driver_state *driver_state(asf_call_context *context)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association) || !association->driver_state) {
        set_error(context, ASF_E_ASSOCIATION);
        return nullptr;
    }
    return association->driver_state;
}

// The vector of a connection that is current, or null with -25546.
net_connection *current_connection(asf_call_context *context)
{
    asf_driver_state *state = driver_state(context);
    if (!state)
        return nullptr;
    if (!context->current->ops) {
        set_error(context, ASF_E_ASSOCIATION);
        return nullptr;
    }
    return &state->connection;
}

int row_count()
{
    int count = 0;
    while (net_protocol_table[count].name)
        ++count;
    return count;
}

void bind_row(asf_driver_state *state, int index)
{
    const net_protocol &row = net_protocol_table[index];
    state->protocol = index;
    state->connection.protocol_id = row.id;
    strncpy(state->connection.class_name, row.class_name, sizeof state->connection.class_name - 1);
    strncpy(state->connection.protocol_name, row.name, sizeof state->connection.protocol_name - 1);
}

void make_current(asf_association *association)
{
    association->connection = &association->driver_state->connection;
    association->ops = &association->driver_state->connection.ops;
}

int fail(asf_driver_state *state)
{
    state->flags |= ASF_DRV_FAILED;
    state->state = ASF_DS_FAILED;
    return -1;
}

// Allocates the driver state and binds the row that the request's address names.
asf_driver_state *prepare(asf_call_context *context, const asf_transport_request *request,
                          uint32_t flags, int32_t state_on_entry, bool *done)
{
    *done = false;
    if (!asf_assoc_valid_back(context->current)) {
        set_error(context, ASF_E_ASSOCIATION);
        return nullptr;
    }
    if (asf_assoc_alloc_driver_state(context) != 0)
        return nullptr;
    asf_driver_state *state = context->current->driver_state;
    state->flags = flags;
    state->state = state_on_entry;
    if (!request || request->address.kind != ASF_ADDRESS_TEXT) {
        *done = true;
        return state;
    }
    const int index = asf_drv_find_protocol(request->address.text);
    if (index < 0) {
        set_error(context, ASF_NO_PROTOCOL);
        fail(state);
        return nullptr;
    }
    bind_row(state, index);
    return state;
}

} // namespace

int asf_drv_find_protocol(const char *address_text)
{
    if (!address_text)
        return -1;
    const char *bar = strrchr(address_text, '|');
    if (!bar)
        return -1;
    for (int i = 0; net_protocol_table[i].name; ++i)
        if (!strcmp(net_protocol_table[i].name, bar + 1))
            return i;
    return -1;
}

int asf_drv_connect(asf_call_context *context, const asf_transport_request *request)
{
    bool done;
    asf_driver_state *state =
        prepare(context, request, ASF_DRV_CONNECTING, ASF_DS_CONNECTING, &done);
    if (!state)
        return -1;
    if (done)
        return 0;
    const net_protocol &row = net_protocol_table[state->protocol];
    if (!row.connect || row.connect(&state->connection, request, context) != 0)
        return fail(state);
    state->state = ASF_DS_CONNECTED;
    make_current(context->current);
    return 0;
}

int asf_drv_open(asf_call_context *context, const asf_transport_request *request, int mode)
{
    if (mode == 0) {
        bool done;
        asf_driver_state *state =
            prepare(context, request, ASF_DRV_LISTENING, ASF_DS_LISTENING, &done);
        if (!state)
            return -1;
        if (done)
            return 0;
        const net_protocol &row = net_protocol_table[state->protocol];
        if (!row.listen || row.listen(&state->connection, request, 0, context) != 0)
            return fail(state);
        make_current(context->current);
        return 0;
    }
    net_connection *connection = current_connection(context);
    if (!connection)
        return -1;
    asf_driver_state *state = context->current->driver_state;
    state->state = ASF_DS_LISTENING;
    int result = 0;
    if (mode == 1)
        result = connection->ops.close(connection, 0x200, context);
    else if (mode == 2)
        result = connection->ops.listen(connection, nullptr, 2, context);
    return result == 0 ? 0 : fail(state);
}

int asf_drv_accept(asf_call_context *context, asf_association *accepted, asf_peer_info **peer)
{
    net_connection *listener = current_connection(context);
    if (!listener)
        return -1;
    asf_driver_state *state = context->current->driver_state;
    if (!asf_assoc_valid_back(accepted)) {
        set_error(context, ASF_E_ASSOCIATION);
        return -1;
    }
    state->state = ASF_DS_ACCEPTING;

    asf_association *listening = context->current;
    context->current = accepted;
    const int allocated = asf_assoc_alloc_driver_state(context);
    context->current = listening;
    if (allocated != 0)
        return fail(state);
    asf_driver_state *copy = accepted->driver_state;
    memcpy(copy, state, sizeof *copy);
    copy->connection.priv = nullptr;
    copy->connection.handle = 0;

    if (listener->ops.accept(listener, accepted, peer, context) != 0)
        return fail(state);
    state->state = ASF_DS_LISTENING;
    copy->state = ASF_DS_CONNECTED;
    make_current(accepted);
    return 0;
}

int asf_drv_send(asf_call_context *context, asf_buffer *buffer)
{
    net_connection *connection = current_connection(context);
    return connection ? connection->ops.send(connection, buffer, context) : -1;
}

int asf_drv_recv(asf_call_context *context, asf_buffer **buffer)
{
    net_connection *connection = current_connection(context);
    return connection ? connection->ops.recv(connection, buffer, context) : -1;
}

int asf_drv_send_oob(asf_call_context *context, asf_buffer *buffer)
{
    net_connection *connection = current_connection(context);
    return connection ? connection->ops.send_urgent(connection, buffer, context) : -1;
}

int asf_drv_close(asf_call_context *context, uint32_t close_flags)
{
    asf_driver_state *state = driver_state(context);
    if (!state)
        return -1;
    net_connection *connection = &state->connection;
    int result = 0;
    if (state->state == ASF_DS_EXPORTED) {
        state->flags |= ASF_DRV_EXPORTED;
        close_flags |= 0x100;
        if (connection->priv && connection->ops.close)
            result = connection->ops.close(connection, close_flags, context);
    } else {
        state->state = ASF_DS_CLOSED;
        if (connection->ops.close)
            result = connection->ops.close(connection, close_flags, context);
    }
    asf_assoc_free_driver_state(context->current);
    return result;
}

int asf_drv_export_state(asf_call_context *context, asf_marshal_buffer *buffer)
{
    asf_driver_state *state = driver_state(context);
    if (!state)
        return -1;
    const net_connection &connection = state->connection;
    auto *record = static_cast<int32_t *>(asf_buf_reserve(buffer, ASF_DRIVER_RECORD_SIZE, nullptr));
    if (!record) {
        set_error(context, ASF_E_MEMORY, 12);
        return -1;
    }
    const int32_t fields[7] = {int32_t(state->flags),  state->state,
                               state->protocol,        int32_t(connection.flags),
                               connection.protocol_id, int32_t(connection.handle),
                               connection.priv ? 1 : 0};
    memcpy(record, fields, sizeof fields);
    if (connection.priv && connection.ops.export_state &&
        connection.ops.export_state(&state->connection, buffer, context) != 0)
        return -1;
    state->state = ASF_DS_EXPORTED;
    return 0;
}

int asf_drv_import_state(asf_call_context *context, asf_marshal_buffer *buffer)
{
    static_assert(ASF_DRIVER_RECORD_SIZE == 7 * sizeof(int32_t));
    if (!asf_assoc_valid_back(context->current)) {
        set_error(context, ASF_E_ASSOCIATION);
        return -1;
    }
    const void *record = asf_buf_reserve(buffer, ASF_DRIVER_RECORD_SIZE, nullptr);
    if (!record) {
        set_error(context, ASF_E_PARAMETER);
        return -1;
    }
    int32_t fields[7];
    memcpy(fields, record, sizeof fields);
    // The record comes from another process: nothing is indexed before it is checked.
    if (fields[2] < 0 || fields[2] >= row_count() ||
        net_protocol_table[fields[2]].id != fields[4]) {
        set_error(context, ASF_E_PARAMETER);
        return -1;
    }
    if (asf_assoc_alloc_driver_state(context) != 0)
        return -1;
    asf_driver_state *state = context->current->driver_state;
    state->flags = uint32_t(fields[0]);
    state->state = ASF_DS_IMPORTING;
    bind_row(state, fields[2]);
    state->connection.flags = uint32_t(fields[3]);
    state->connection.handle = uintptr_t(uint32_t(fields[5]));
    state->last_word = state->connection.handle;
    if (fields[6]) {
        const net_protocol &row = net_protocol_table[fields[2]];
        if (!row.import_state || row.import_state(&state->connection, buffer, context) != 0)
            return fail(state);
        make_current(context->current);
    }
    state->state = fields[1];
    return 0;
}

int asf_drv_control(asf_call_context *context, void *argument)
{
    net_connection *connection = current_connection(context);
    return connection ? connection->ops.control(connection, argument, context) : -1;
}

int asf_drv_get_attr(asf_call_context *context, net_attribute *attribute)
{
    if (attribute->code == 1) {
        attribute->result[0] = attribute->result[1] = 0;
        return 0;
    }
    if (attribute->code == 257)
        return 0;
    net_connection *connection = current_connection(context);
    return connection ? connection->ops.get_handle(connection, attribute, context) : -1;
}

int asf_drv_init_all(asf_call_context *context, const asf_init_params *params)
{
    if (net_layer_init_hook() != 0) {
        set_error(context, ASF_E_MEMORY);
        return -1;
    }
    if ((params->flags & ASF_INIT_GLOBAL) && asf_global && !asf_global->mux) {
        auto *mux = static_cast<asf_mux_process *>(asf_zalloc(0, sizeof(asf_mux_process)));
        if (!mux) {
            set_error(context, ASF_E_MEMORY, 12);
            return -1;
        }
        net_get_protocols(&mux->protocols);
        mux->flags |= ASF_MUX_READY;
        asf_global->mux = mux;
    }
    if (params->protocol_count <= 0 || !params->protocols) {
        set_error(context, ASF_E_PARAMETER);
        return -1;
    }
    const auto init_row = [&](const net_protocol &row, const char *name) {
        return !row.init || row.init(context, params, row.id, name) == 0;
    };
    if (params->protocol_count == 1 && !params->protocols[0].name[0]) {
        for (int i = 0; net_protocol_table[i].name; ++i)
            if (strcmp(net_protocol_table[i].name, "ridira") &&
                !init_row(net_protocol_table[i], net_protocol_table[i].name))
                return -1;
        return 0;
    }
    for (int n = 0; n < params->protocol_count; ++n) {
        char name[sizeof params->protocols[n].name + 1] = {};
        memcpy(name, params->protocols[n].name, sizeof params->protocols[n].name);
        if (!strcmp(name, "ridira"))
            continue;
        int index = 0;
        while (net_protocol_table[index].name && strcmp(net_protocol_table[index].name, name))
            ++index;
        if (!net_protocol_table[index].name) {
            set_error(context, ASF_NO_PROTOCOL);
            return -1;
        }
        if (!init_row(net_protocol_table[index], name))
            return -1;
    }
    return 0;
}

int asf_drv_term_all(asf_call_context *context, const asf_init_params *params)
{
    for (int i = 0; net_protocol_table[i].name; ++i) {
        const net_protocol &row = net_protocol_table[i];
        if (strcmp(row.name, "ridira") && row.term && row.term(context, params) != 0)
            return -1;
    }
    if (asf_global && asf_global->mux) {
        asf_free(0, asf_global->mux);
        asf_global->mux = nullptr;
    }
    return 0;
}
