// Service requests: the request record, the handler table and its dispatcher, the handlers of the
// library's start and end, of lookups, attributes and the send buffer, and the routing of send,
// receive, out-of-band and close to the multiplexer or the transport.
//
// A multiplexed association is one whose request area holds a protocol level other than -1; a
// direct one runs on its transport through the multiplexer's driver table. The global lock is
// taken only to change the lists.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_inherit.h"
#include "asf/asf_requests.h"
#include "asf/connreq.h"
#include "asf/mux.h"
#include "asf/srv_host.h"
#include "asf/srv_lookup.h"

#include <cstring>

namespace {

void set_error(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
}

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    set_error(context, code, second);
    return -1;
}

bool multiplexed(const asf_request_area *area)
{
    return area->protocol_level != -1;
}

// The list that holds an association of the kind, with its count.
asf_association **list_of(int32_t kind, int32_t **count)
{
    switch (kind) {
    case ASF_KIND_CLIENT:
        *count = &asf_global->client_count;
        return &asf_global->clients;
    case ASF_KIND_SERVER:
        *count = &asf_global->server_count;
        return &asf_global->servers;
    default:
        *count = &asf_global->listener_count;
        return &asf_global->listeners;
    }
}

bool list_head_is(asf_association *association)
{
    int32_t *count = nullptr;
    return asf_global && *list_of(association->kind, &count) == association;
}

// ---- handlers

int req_init(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    context->current = nullptr;
    const asf_init_params &params = request->init.params;
    bool created = false;
    if ((params.flags & ASF_INIT_GLOBAL) && !asf_global) {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        if (!asf_global)
            return fail(context, ASF_E_MEMORY, 12);
        created = true;
        if (asf_lock_create(&asf_global->lock, "asf_global") != 0) {
            asf_free(0, asf_global);
            asf_global = nullptr;
            return fail(context, ASF_E_LOCK);
        }
        if (asf_dbg_init() != 0 || asf_global_setup(&params, context) != 0) {
            if (context->code == 0)
                set_error(context, ASF_E_DEBUG);
            asf_call_context scratch{};
            asf_global_free(&scratch);
            return -1;
        }
    }
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (params.flags & ASF_INIT_GLOBAL) {
        // The process identity; the lookup layer's start step has nothing to do.
        if (created || !asf_global->identity.host_name) {
            int result = asf_identity_build(&asf_global->identity);
            if (result != 0)
                return fail(context, result, result == ASF_E_MEMORY ? 12 : 0);
        }
    }
    if (asf_login_os.drv_init_all(context, &params) != 0)
        return -1;
    if ((params.flags & ASF_INIT_GLOBAL) && (params.flags & ASF_INIT_ADOPT)) {
        // The parent wrote G, S, C, L; the child reads G, S, L, C.
        if (asf_inherit_read_global(context) != 0)
            return -1;
        asf_global->terminated = 0;
        auto &adopted = request->init.adopted; // listener, server, client
        asf_inherit_slot slots[3] = {{adopted[2].status, nullptr}, {adopted[1].status, nullptr},
                                     {adopted[0].status, nullptr}};
        for (int32_t kind : {ASF_KIND_SERVER, ASF_KIND_LISTENER, ASF_KIND_CLIENT}) {
            if (asf_inherit_read(kind, context, slots) != 0)
                return -1;
        }
        adopted[2].association = slots[0].association;
        adopted[1].association = slots[1].association;
        adopted[0].association = slots[2].association;
        context->current = nullptr;
    }
    return 0;
}

int req_lookup(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    asf_lookup_request &lookup = request->lookup;
    if (lookup.skip != 0)
        return 0;
    const asf_lookup_identity user{ASF_ID_CURRENT, nullptr, nullptr, {0, 0}};
    return asf_srv_lookup(context, 0, &user, &lookup.address, &lookup.servers);
}

int req_send(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    return asf_send_route(context, &request->data);
}

int req_receive(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    return asf_recv_route(context, &request->data);
}

int req_send_oob(asf_call_context *context, asf_assoc_control *, asf_request *)
{
    return asf_oob_route(context);
}

int req_close(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    return asf_close_and_unlink(context, control, &request->close, ASF_REQ_CLOSE);
}

int req_abort(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    // An operation in progress learns of the abort through its saved request and context.
    if (control->pending[0] == 1 || control->pending[1] == 1 || control->pending[2] == 1) {
        std::memcpy(control->saved_params, request, 96);
        control->saved_context = *context;
    }
    return asf_close_and_unlink(context, control, &request->close, ASF_REQ_ABORT);
}

int req_driver_control(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    int result = asf_login_os.drv_control(context, request->control.argument);
    context->current = nullptr;
    return result;
}

int req_attributes(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    asf_attr_request &attr = request->attributes;
    asf_association *association = context->current;
    switch (attr.code) {
    case 4:
        if (!asf_global)
            return fail(context, ASF_E_LOCK);
        attr.value = asf_global->attributes;
        return 0;
    case 260:
    case 259:
    case 261:
    case 263:
    case 258:
        return 0;
    case 8:
        attr.value = &association->flags;
        return 0;
    case 264:
        association->flags = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(attr.value));
        return 0;
    case 3:
        attr.value = &control->peer_identity;
        return 0;
    case 5:
        attr.value = control->conninfo;
        return 0;
    case 7:
        attr.value = association->kind == ASF_KIND_SERVER ? nullptr : control->server_entry;
        return 0;
    default:
        break;
    }
    asf_request_area *area = asf_request_area_of(association);
    if (!area)
        return fail(context, ASF_E_ASSOCIATION);
    if (attr.code == 2) {
        attr.value = &area->name;
        return 0;
    }
    net_attribute query{attr.code, {0, 0}};
    if (sl_mux_get_attr(context, &query) != 0)
        return -1;
    attr.value = reinterpret_cast<void *>(query.result[0]);
    return 0;
}

int req_terminate(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    context->current = nullptr;
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (request->terminate.flags & 1) {
        // Only a list of one without a module stack can be handed over: refuse before anything
        // is published.
        for (asf_association *head : {asf_global->servers, asf_global->clients, asf_global->listeners}) {
            if (head && asf_assoc_valid_front(head) && head->control->next)
                return fail(context, ASF_E_HANDOVER_LIST);
            if (asf_csm_active(head))
                return fail(context, ASF_E_CSM_HANDOVER);
        }
        if (asf_inherit_write_global(context) != 0)
            return -1;
        for (int32_t kind : {ASF_KIND_SERVER, ASF_KIND_CLIENT, ASF_KIND_LISTENER})
            if (asf_inherit_write(kind, context) != 0)
                return -1;
        context->current = nullptr;
    }
    // Clients opened through a server move to the client list as it closes: that list is closed
    // once more at the end, so that none is left open.
    for (asf_association **list : {&asf_global->clients, &asf_global->listeners,
                                   &asf_global->servers, &asf_global->clients})
        if (asf_close_list(list, context) != 0)
            return -1;
    // The support-module configuration goes with the block (its modules' terminate steps run).
    if (asf_csm_unload(context) != 0)
        return -1;
    asf_free_identity(0, &asf_global->identity);
    std::memset(&asf_global->identity, 0, sizeof asf_global->identity);
    asf_init_params params{};
    params.flags = asf_global->init_flags;
    if (asf_login_os.drv_term_all(context, &params) != 0)
        return -1;
    return asf_global_free(context);
}

int req_reserved(asf_call_context *, asf_assoc_control *, asf_request *)
{
    return 0;
}

int req_get_send_buffer(asf_call_context *context, asf_assoc_control *, asf_request *request)
{
    asf_buffer *buffer = context->current->slots[0];
    if (!buffer)
        return fail(context, ASF_E_PARAMETER);
    buffer->flags = ASF_BUFFER_HANDED_OUT;
    request->send_buffer.buffer = buffer;
    return 0;
}

int close_done(asf_call_context *context, asf_assoc_control *control)
{
    if (context->code != 0) {
        control->state = ASF_CTL_FAILED;
        return -1;
    }
    return 0;
}

// An asynchronous request has ended: the row's completion handler, then the caller's callback.
void request_done(asf_call_context *context, asf_request *request)
{
    if (!request)
        return; // only the dispatcher installs it, always with the request
    const asf_completion_callback caller = request->caller_completion;
    asf_association *association = request->association;
    context->completion = caller;
    context->current = association;
    if (asf_assoc_valid_front(association) && asf_assoc_valid_back(association)) {
        const asf_completion completion = asf_handler_table[request->type].completion;
        if (completion && completion(context, association->control) != 0 && context->code == 0)
            set_error(context, ASF_E_ASSOCIATION);
    }
    if (caller)
        caller(context, request);
}

// Whether the request names an association, and which.
bool needs_association(int32_t type)
{
    return type != ASF_REQ_INIT && type != ASF_REQ_LOOKUP && type != ASF_REQ_TERMINATE &&
           type != ASF_REQ_DRIVER_CONTROL && type != 14 && type != 15 && type != 17;
}

} // namespace

asf_request_area *asf_request_area_of(const asf_association *association)
{
    return association && association->request
               ? static_cast<asf_request_area *>(association->request)
               : nullptr;
}

const asf_handler_row asf_handler_table[ASF_REQ_COUNT] = {
    {req_init, nullptr, 4, 2},
    {asf_req_listen, nullptr, 2, 0},
    {req_lookup, nullptr, 4, 2},
    {asf_req_connect, asf_req_connect_done, 2, 1},
    {asf_req_accept, asf_req_accept_done, 2, 0},
    {asf_req_respond, asf_req_respond_done, 2, 1},
    {req_send, nullptr, 4, 1},
    {req_receive, nullptr, 4, 0},
    {req_send_oob, nullptr, 4, 2},
    {req_close, close_done, 2, 1},
    {req_abort, nullptr, 2, 1},
    {req_driver_control, nullptr, 4, 2},
    {req_attributes, nullptr, 4, 2},
    {req_terminate, nullptr, 4, 2},
    {req_reserved, nullptr, 4, 2},
    {req_reserved, nullptr, 4, 2},
    {req_get_send_buffer, nullptr, 4, 2},
    {req_reserved, nullptr, 4, 2},
    {nullptr, nullptr, 4, 2},
    {nullptr, nullptr, 4, 2},
    {asf_req_login, asf_req_login_done, 4, 2},
};

#define ASF_REFUSE(n) {n, -1}
const asf_transition asf_transition_table[8][9] = {
    {{2, 0}, ASF_REFUSE(1), ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {{2, 0}, ASF_REFUSE(1), ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {ASF_REFUSE(0), ASF_REFUSE(1), {1, 0}, ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {ASF_REFUSE(0), {1, 0}, ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {ASF_REFUSE(0), {1, 0}, ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {ASF_REFUSE(0), {1, 0}, ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), ASF_REFUSE(7), ASF_REFUSE(8)},
    {ASF_REFUSE(0), {5, 0}, ASF_REFUSE(2), ASF_REFUSE(3), ASF_REFUSE(4), ASF_REFUSE(5),
     ASF_REFUSE(6), {8, -1}, ASF_REFUSE(8)},
    {ASF_REFUSE(0), {4, 0}, {4, 0}, {4, 0}, {4, -1}, {4, 0}, ASF_REFUSE(6), {8, -1}, {4, 0}},
};
#undef ASF_REFUSE

int asf_request_block_init(int32_t type, asf_request *request)
{
    if (!request || type < 0 || type >= ASF_REQ_COUNT || type == 18 || type == 19)
        return -1;
    std::memset(request->raw, 0, sizeof request->raw);
    request->type = type;
    return 0;
}

int asf_request_dispatch(asf_call_context *context, asf_association *association,
                         asf_request *request)
{
    set_error(context, 0);
    context->text[0] = '\0';
    if (!request || request->type < 0 || request->type >= ASF_REQ_COUNT)
        return fail(context, ASF_E_PARAMETER);
    const asf_handler_row &row = asf_handler_table[request->type];
    if (!row.handler)
        return fail(context, ASF_E_PARAMETER);
    asf_assoc_control *control = nullptr;
    if (needs_association(request->type)) {
        if (!asf_assoc_valid_front(association) || !asf_assoc_valid_back(association))
            return fail(context, ASF_E_ASSOCIATION);
        control = association->control;
    }
    context->current = association;
    const bool deferred = context->mode == 2 && row.completion && control;
    const bool notify = deferred && context->completion;
    if (deferred) {
        request->caller_completion = context->completion;
        request->association = association;
        context->completion = request_done;
    }
    int result = row.handler(context, control, request);
    if (deferred && context->completion == request_done) {
        if (result != 0) {
            context->completion = request->caller_completion; // failed at once: no callback
            return -1;
        }
        request_done(context, request); // it ended within the handler without a callback
    }
    if (notify)
        return result;
    return result != 0 || context->code != 0 ? -1 : 0;
}

// ---- support

int asf_identity_build(asf_process_identity *identity)
{
    if (!identity)
        return ASF_E_LOCK;
    char host[257];
    char directory[260];
    if (asf_os_host_name(host, sizeof host) != 0)
        return ASF_E_MEMORY;
    if (dbpath_getcwd(directory, sizeof directory) != 0)
        return ASF_E_CWD;
    asf_process_identity built{};
    built.thread_id = asf_os_thread_id();
    built.host_name = asf_strdup(0, host);
    built.current_dir = asf_strdup(0, directory);
    if (!built.host_name || !built.current_dir) {
        asf_free_identity(0, &built);
        return ASF_E_MEMORY;
    }
    built.uid = asf_login_os.uid();
    built.gid = asf_login_os.gid();
    *identity = built;
    return 0;
}

int asf_close_route(asf_call_context *context, int32_t type, const asf_close_request *close)
{
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area)
        return type == ASF_REQ_CLOSE ? fail(context, ASF_E_NO_REQUEST_BLOCK) : 0;
    uint32_t flags = close ? close->flags & ASF_CLOSE_HARD : 0;
    int result = 0;
    if (!multiplexed(area)) {
        area->state = ASF_RQ_CLOSING;
        asf_csm_abort(context);
        if (association->driver_state && sl_mux_drv.close)
            result = sl_mux_drv.close(context, static_cast<uint32_t>(type) | flags);
    } else if (type == ASF_REQ_ABORT) {
        if (area->state != ASF_RQ_CLOSING) {
            area->state = ASF_RQ_CLOSING;
            result = sl_mux_close(context, ASF_REQ_ABORT | ASF_CLOSE_HARD, nullptr);
        }
    } else if (area->state == ASF_RQ_ESTABLISHED) {
        area->state = ASF_RQ_CLOSING;
        const asf_buffer *last = close && close->final_mark == -1 ? close->buffer : nullptr;
        result = sl_mux_close(context, static_cast<uint32_t>(type) | flags, last);
    } else if (area->state == ASF_RQ_FAILED) {
        return fail(context, ASF_CLASS_FAILED);
    } else {
        return fail(context, ASF_E_PARAMETER);
    }
    if (result != 0)
        return -1;
    asf_assoc_detach_request(association);
    return 0;
}

int asf_close_assoc(asf_call_context *context, int32_t type, const asf_close_request *close)
{
    if (asf_close_route(context, type, close) != 0)
        return -1;
    asf_association *association = context->current;
    asf_assoc_control *control = association->control;
    asf_free_conninfo_main(ASF_CODEC_POOL, control->conninfo);
    control->conninfo = nullptr;
    asf_free_conninfo_addr(ASF_CODEC_POOL, control->peer_address);
    control->peer_address = nullptr;
    asf_free_env_list(ASF_CODEC_POOL, control->env_list);
    control->env_list = nullptr;
    asf_free_identity(ASF_CODEC_POOL, &control->peer_identity);
    std::memset(&control->peer_identity, 0, sizeof control->peer_identity);
    asf_logon_drop(control);
    if (association->kind != ASF_KIND_SERVER && control->server_entry) {
        asf_free_server_entry(0, control->server_entry, 1);
        control->server_entry = nullptr;
    }
    return 0;
}

int asf_close_and_unlink(asf_call_context *context, asf_assoc_control *control,
                         const asf_close_request *close, int32_t type)
{
    asf_association *association = context->current;
    // A client marked closing under the global lock is never chosen to share its connection by
    // a connect on another thread: what the close frees is not read by one that found it.
    const bool marked = association->kind == ASF_KIND_CLIENT && asf_global &&
                        asf_lock(asf_global->lock) == 0;
    const int32_t was = control->state;
    if (marked) {
        control->state = ASF_CTL_CLOSING;
        asf_unlock(asf_global->lock);
    }
    if (asf_close_assoc(context, type, close) != 0) {
        if (marked && asf_lock(asf_global->lock) == 0) {
            control->state = was;
            asf_unlock(asf_global->lock);
        }
        return -1;
    }
    control->state = ASF_CTL_CLOSING;
    if (asf_global) {
        asf_association *parent = control->parent;
        if (association->kind == ASF_KIND_CLIENT && asf_assoc_valid_front(parent) &&
            parent->kind == ASF_KIND_SERVER) {
            asf_list_move(parent->lock, &parent->control->first_child, association,
                          &parent->control->child_count);
        } else if (control->previous || list_head_is(association)) {
            int32_t *count = nullptr;
            asf_association **head = list_of(association->kind, &count);
            asf_list_move(asf_global->lock, head, association, count);
        }
    }
    control->state = ASF_CTL_UNLINKED;
    return 0;
}

int asf_abort_fresh(asf_association *association, asf_call_context *out)
{
    asf_call_context abort_context{};
    abort_context.mode = 1;
    abort_context.timeout_ms = -1;
    abort_context.current = association;
    asf_close_request hard{ASF_CLOSE_HARD, 0, nullptr};
    int result = asf_close_and_unlink(&abort_context, association->control, &hard, ASF_REQ_ABORT);
    if (out)
        *out = abort_context;
    return result;
}

int asf_close_list(asf_association **head, asf_call_context *context)
{
    while (*head) {
        asf_association *association = *head;
        if (!asf_assoc_valid_front(association) || !association->control)
            return fail(context, ASF_E_ASSOCIATION);
        if (asf_abort_fresh(association, context) != 0)
            return -1;
        context->current = nullptr;
        if (*head == association) // a list move that failed would loop for ever
            return fail(context, ASF_E_ASSOCIATION);
        asf_assoc_destroy(association);
    }
    return 0;
}

int asf_send_route(asf_call_context *context, asf_data_request *send)
{
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area)
        return fail(context, ASF_E_ASSOCIATION);
    asf_buffer *slot = association->slots[0];
    if (!send->buffer || send->buffer != slot) {
        if (slot) {
            slot->data = slot->base + slot->offset;
            slot->length = slot->size - slot->offset;
        }
        return fail(context, ASF_E_PARAMETER);
    }
    if (slot->length == 0) {
        // Nothing to send: the buffer stays in the slot, ready for the next fill.
        slot->data = slot->base + slot->offset;
        slot->length = slot->size - slot->offset;
        slot->flags = 0;
        return 0;
    }
    if (area->state != ASF_RQ_ESTABLISHED)
        return fail(context, ASF_E_ASSOCIATION);
    if (send->buffer_given != -1)
        return fail(context, ASF_E_PARAMETER);
    if (!multiplexed(area) && asf_csm_flag_bit0(association)) {
        const int result = asf_csm_send(context, slot);
        if (result == 0 || context->code != ASF_CLASS_WOULD_BLOCK)
            asf_csm_put_buffer(context, slot);
        return result;
    }
    // The sender puts the buffer back into the slot, reset for the next fill; left in the slot,
    // it would stay spent and the next send would send nothing. A send that would block keeps
    // it, with what is still unsent, and the slot gets it back as it is.
    asf_assoc_take_buffer(association, ASF_SLOT_SEND, &slot);
    int result = multiplexed(area) ? sl_mux_send(context, slot)
                 : sl_mux_drv.send ? sl_mux_drv.send(context, slot)
                                   : fail(context, ASF_E_ASSOCIATION);
    if (!association->slots[0] && result == 0)
        asf_assoc_put_buffer(association, ASF_SLOT_SEND, slot);
    else if (!association->slots[0])
        association->slots[0] = slot;
    return result;
}

int asf_recv_route(asf_call_context *context, asf_data_request *receive)
{
    asf_request_area *area = asf_request_area_of(context->current);
    receive->buffer_given = 0;
    receive->buffer = nullptr;
    if (!area || area->state != ASF_RQ_ESTABLISHED)
        return fail(context, ASF_E_ASSOCIATION);
    asf_buffer *buffer = nullptr;
    int result = multiplexed(area)                      ? sl_mux_recv_data(context, &buffer)
                 : asf_csm_flag_bit1(context->current) ? asf_csm_recv(context, &buffer)
                 : sl_mux_drv.recv                      ? sl_mux_drv.recv(context, &buffer)
                                                        : fail(context, ASF_E_ASSOCIATION);
    if (result != 0 || !buffer)
        return -1;
    buffer->flags = ASF_BUFFER_HANDED_OUT;
    receive->buffer_given = -1;
    receive->buffer = buffer;
    return 0;
}

int asf_export_route(asf_call_context *context, asf_marshal_buffer *buffer)
{
    static_assert(ASF_INHERIT_REQUEST_SIZE == 12 + 52 && offsetof(asf_request_area, name) == 12);
    asf_request_area *area = asf_request_area_of(context->current);
    if (!area)
        return fail(context, ASF_E_ASSOCIATION);
    // The module stack's keys and counters stay in this process; a child could not go on with it.
    if (asf_csm_active(context->current))
        return fail(context, ASF_E_CSM_HANDOVER);
    void *front = asf_buf_reserve(buffer, ASF_INHERIT_REQUEST_SIZE, nullptr);
    if (!front)
        return fail(context, ASF_E_LOCK);
    std::memcpy(front, area, ASF_INHERIT_REQUEST_SIZE);
    if (asf_inherit_os.export_state && asf_inherit_os.export_state(context, buffer) != 0)
        return -1;
    area->state = ASF_RQ_EXPORTED;
    return 0;
}

int asf_import_route(asf_call_context *context, asf_marshal_buffer *buffer)
{
    const auto *front = static_cast<const uint8_t *>(asf_buf_reserve(buffer, ASF_INHERIT_REQUEST_SIZE, nullptr));
    if (!front)
        return fail(context, ASF_E_LOCK);
    asf_request_area stored;
    std::memcpy(&stored, front, ASF_INHERIT_REQUEST_SIZE);
    // The names are 8-byte fields of another process: not necessarily terminated.
    char server_kind[9] = {};
    char protocol_name[9] = {};
    std::memcpy(server_kind, stored.name.server_kind, 8);
    std::memcpy(protocol_name, stored.name.protocol_name, 8);
    if (asf_assoc_attach_request(context, 0, server_kind, protocol_name) != 0)
        return -1;
    asf_request_area *area = asf_request_area_of(context->current);
    std::memcpy(area, &stored, ASF_INHERIT_REQUEST_SIZE);
    if (asf_inherit_os.import_state && asf_inherit_os.import_state(context, buffer) != 0) {
        area->state = ASF_RQ_FAILED;
        return -1;
    }
    return 0;
}

int asf_oob_route(asf_call_context *context)
{
    asf_request_area *area = asf_request_area_of(context->current);
    if (!area || area->state != ASF_RQ_ESTABLISHED)
        return fail(context, ASF_E_ASSOCIATION);
    return sl_mux_send_oob(context);
}
