// The server side of an association: accept reads the client's connection request on a listener,
// login checks the user, and respond answers, establishing the association or refusing it.
//
// The peer's host is always the one its transport reported, and the name an association is known
// by is the one the user check accepted (kept as the peer identity's fourth text, with the logon
// token and flag in its two words); without that name, a listener that authenticates at login
// establishes nothing.
#include "asf/asf.h"
#include "asf/asf_requests.h"
#include "asf/connreq.h"
#include "asf/mux.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
    return -1;
}

void free_peer_info(asf_peer_info *peer)
{
    if (!peer)
        return;
    if (peer->host) {
        asf_free(1, peer->host->text);
        asf_free(1, peer->host);
    }
    asf_free(1, peer->computer_name);
    asf_free(1, peer);
}

// Parses the first message: a binary body (00 64 00 65 ...) or a text request line ("br...").
int parse_request(asf_call_context *context, asf_buffer *message, asf_accept_request *accept,
                  asf_process_identity *identity)
{
    uint8_t *data = message->data;
    int32_t length = message->length;
    uint32_t word = 0;
    asf_float_format format{};
    if (length >= 4 && data[0] == 0 && data[1] == 0x64 && data[2] == 0 && data[3] == 0x65) {
        connreq_buffer body{data + 2, length - 2};
        return connreq_body_codec(context, CONNREQ_READ, &body, &word, &accept->conninfo,
                                  &accept->peer_address, &accept->env_list, identity, &format);
    }
    if (length >= 3 && data[0] == 'b' && data[1] == 'r' && data[length - 1] == '\0') {
        connreq_buffer line{data, length};
        return connreq_line_codec(context, CONNREQ_READ, &line, &word, &accept->conninfo,
                                  &accept->peer_address, &accept->env_list, identity, &format);
    }
    return fail(context, ASF_E_CODEC);
}

void free_accept_records(asf_accept_request *accept)
{
    asf_free_conninfo_main(ASF_CODEC_POOL, accept->conninfo);
    asf_free_conninfo_addr(ASF_CODEC_POOL, accept->peer_address);
    asf_free_env_list(ASF_CODEC_POOL, accept->env_list);
    accept->conninfo = nullptr;
    accept->peer_address = nullptr;
    accept->env_list = nullptr;
}

int accept_exchange(asf_call_context *context, asf_association *listener,
                    asf_association *accepted, asf_accept_request *accept)
{
    asf_request_area *listening = asf_request_area_of(listener);
    if (!listening)
        return fail(context, ASF_E_ASSOCIATION);
    asf_assoc_control *control = accepted->control;
    context->current = accepted;
    int attached = asf_assoc_attach_request(context, 0, listener->server_kind,
                                            listener->protocol_name);
    context->current = listener;
    if (attached != 0)
        return -1;
    asf_request_area *area = asf_request_area_of(accepted);
    *area = *listening;
    area->state = ASF_RQ_ACCEPTING;

    asf_peer_info *peer = nullptr;
    connreq_identity_defaults(&control->peer_identity);
    if (listening->protocol_level == -1) {
        if (!sl_mux_drv.accept || sl_mux_drv.accept(context, accepted, &peer) != 0) {
            free_peer_info(peer);
            area->state = ASF_RQ_FAILED;
            return -1;
        }
        area->state = ASF_RQ_NO_LOGIN;
        area->protocol_level = -1;
        accept->conninfo = static_cast<asf_conninfo *>(asf_zalloc(ASF_CODEC_POOL,
                                                                  sizeof(asf_conninfo)));
        if (!accept->conninfo) {
            free_peer_info(peer);
            return fail(context, ASF_E_MEMORY, 12);
        }
    } else {
        asf_buffer *message = nullptr;
        if (sl_mux_accept(context, accepted, &message, &peer) != 0) {
            free_peer_info(peer);
            area->state = ASF_RQ_FAILED;
            return -1;
        }
        int parsed = parse_request(context, message, accept, &control->peer_identity);
        sl_mux_buffer_free(message);
        if (parsed != 0 || !accept->conninfo) {
            free_peer_info(peer);
            free_accept_records(accept);
            asf_free_identity(ASF_CODEC_POOL, &control->peer_identity);
            connreq_identity_defaults(&control->peer_identity);
            area->state = ASF_RQ_FAILED;
            return fail(context, ASF_E_CODEC);
        }
        area->protocol_level = accept->conninfo->name.protocol_level;
    }

    // What the transport saw, never what the peer wrote: its user and its host.
    if (peer && peer->user_identity) {
        const char *user = static_cast<const char *>(peer->user_identity);
        asf_conninfo *info = accept->conninfo;
        char *copy = asf_strdup(ASF_CODEC_POOL, user);
        if (copy) {
            asf_free(ASF_CODEC_POOL, info->identity.user);
            info->identity.user = copy;
            info->identity.type = ASF_ID_USER;
        }
    }
    if (peer && peer->computer_name) {
        asf_free(ASF_CODEC_POOL, control->peer_identity.computer_name);
        control->peer_identity.computer_name = asf_strdup(ASF_CODEC_POOL, peer->computer_name);
    }
    char host[260];
    const char *peer_host = asf_peer_host_text(peer ? peer->host : nullptr, host, sizeof host);
    free_peer_info(peer);
    asf_free(ASF_CODEC_POOL, control->peer_identity.host_name);
    control->peer_identity.host_name = asf_strdup(ASF_CODEC_POOL, peer_host);
    if (!control->peer_identity.host_name)
        return fail(context, ASF_E_MEMORY, 12);
    // A peer cannot pick the name it is known by.
    asf_free(ASF_CODEC_POOL, control->peer_identity.fourth_text);
    control->peer_identity.fourth_text = nullptr;
    control->peer_identity.uid = control->peer_identity.gid = -1;

    accept->name = accept->conninfo->name;
    if (area->protocol_level != -1)
        accept->name.protocol_level = area->protocol_level;
    area->address_type = accept->peer_address && accept->peer_address->type == ASF_ADDR_SERVER &&
                                 accept->peer_address->server
                             ? accept->peer_address->server->request_type
                             : -1;
    if (area->state == ASF_RQ_ACCEPTING)
        area->state = area->protocol_level < 61 ? ASF_RQ_NO_LOGIN : ASF_RQ_LOGIN_EXPECTED;
    return 0;
}

// Keeps the check's outs in the peer identity.
void keep_check(asf_assoc_control *control, uint16_t token, int flag, char *name)
{
    control->peer_identity.words[0] = token;
    control->peer_identity.words[1] = flag;
    asf_logon_keep(control, token);
    asf_free(ASF_CODEC_POOL, control->peer_identity.fourth_text);
    control->peer_identity.fourth_text = name ? asf_strdup(ASF_CODEC_POOL, name) : nullptr;
    asf_free(0, name);
}

int check_peer(asf_call_context *context, asf_assoc_control *control, uint32_t mode)
{
    asf_conninfo *info = control->conninfo;
    const char *peer_host = control->peer_identity.host_name;
    uint8_t security = control->server_entry ? control->server_entry->options.security : 0;
    uint16_t token = 1;
    int flag = 0;
    char *name = nullptr;
    int result = asf_authenticate(&info->identity, peer_host, mode, security, &token, &flag, &name);
    if (result != 0) {
        asf_free(0, name);
        return asf_auth_failure(context, result, info->identity.user, peer_host);
    }
    if (mode != ASF_AUTH_NONE)
        keep_check(control, token, flag, name);
    else
        asf_free(0, name);
    return 0;
}

int accept_complete(asf_call_context *context, asf_association *listener,
                    asf_association *accepted, asf_accept_request *accept)
{
    asf_assoc_control *control = accepted->control;
    asf_request_area *area = asf_request_area_of(accepted);
    int32_t level = std::min(listener->control->protocol_level, area->protocol_level);
    if (area->protocol_level != -1)
        area->protocol_level = level;
    control->protocol_level = level;
    control->conninfo = accept->conninfo;
    control->env_list = accept->env_list;
    if (accept->peer_address && accept->peer_address->type == ASF_ADDR_SERVER)
        control->peer_address = accept->peer_address;
    control->server_entry = listener->control->server_entry;
    control->auth_mode = listener->control->auth_mode;
    if (control->auth_mode == ASF_AUTH_AT_LOGIN)
        return 0;
    return check_peer(context, control, control->auth_mode);
}

// Writes 00 hi lo, a body and 00 7F into the buffer.
int write_framed(asf_call_context *context, uint8_t *area, int32_t room, const uint8_t *prefix,
                 int32_t prefix_length, asf_conninfo *record, asf_conninfo_addr *address,
                 asf_env_list *env, asf_process_identity *identity, int32_t *length)
{
    std::memcpy(area, prefix, size_t(prefix_length));
    connreq_buffer body{area + prefix_length, room - prefix_length - 2};
    uint32_t word = 0;
    if (connreq_body_codec(context, CONNREQ_WRITE, &body, &word, &record, &address, &env,
                           identity, nullptr) != 0)
        return -1;
    body.position[0] = 0;
    body.position[1] = 0x7f;
    *length = int32_t(body.position + 2 - area);
    return 0;
}

int respond_exchange(asf_call_context *context, asf_association *association,
                     asf_respond_request *respond)
{
    asf_request_area *area = asf_request_area_of(association);
    if (!area || (area->state != ASF_RQ_LOGIN_EXPECTED && area->state != ASF_RQ_LOGIN_SENT &&
                  area->state != ASF_RQ_NO_LOGIN))
        return fail(context, ASF_E_ASSOCIATION);
    if (area->protocol_level == -1) {
        area->state = respond->code == 0 ? ASF_RQ_ESTABLISHED : ASF_RQ_FAILED;
        return 0;
    }
    if (respond->exchanged == -1)
        respond->exchanged = area->words[0];
    else
        area->words[0] = respond->exchanged;
    asf_conninfo reply{};
    asf_conninfo *record = respond->reply ? respond->reply : &reply;
    record->name = area->name;
    record->name.protocol_level = area->protocol_level;

    uint8_t message[SL_MUX_MAX_MESSAGE];
    int32_t length = 0;
    bool after_login = area->state == ASF_RQ_LOGIN_SENT;
    bool refuse = respond->code != 0;
    bool marked = false;
    int old_form = 0;
    asf_process_identity *own = asf_global ? &asf_global->identity : nullptr;
    if (area->protocol_level < 60) {
        asf_conninfo_addr *address = respond->peer_address;
        if (!address || address->type != ASF_ADDR_CLIENT || !address->client)
            return fail(context, ASF_E_OLD_REPLY);
        connreq_buffer out{message, sizeof message};
        uint32_t word = 0;
        asf_env_list *env = respond->env_list;
        if (connreq_reply_codec(context, area->address_type, CONNREQ_WRITE, &out, &word, &record,
                                &address, &env, own, nullptr) != 0)
            return -1;
        length = int32_t(out.position - message);
        old_form = address->client->kind == 2 && area->address_type != 6 &&
                           area->address_type != 7
                       ? 1
                       : 2;
        marked = refuse && area->address_type == 7;
    } else {
        const uint8_t shared[4] = {0, 0x6f, 0, uint8_t(refuse ? CONNREQ_SHARED_REFUSED
                                                               : CONNREQ_SHARED_ACCEPTED)};
        const uint8_t plain[2] = {0, 0x64};
        if (write_framed(context, message, sizeof message, after_login ? shared : plain,
                         after_login ? 4 : 2, record, respond->peer_address, respond->env_list,
                         own, &length) != 0)
            return -1;
        marked = after_login && refuse;
    }
    asf_buffer buffer{message, length, 0, 0, 0, 0, message, int32_t(sizeof message), 0};
    int result;
    if (after_login) {
        area->state = ASF_RQ_RESPONDING_LOGIN;
        asf_buffer *slot = nullptr;
        result = asf_assoc_take_buffer(association, ASF_SLOT_SEND, &slot);
        if (result == 0) {
            int32_t n = std::min(length, int32_t(slot->base + slot->size - slot->data));
            std::memcpy(slot->data, message, size_t(n));
            slot->length = n;
            result = sl_mux_send(context, slot);
        }
    } else {
        area->state = ASF_RQ_RESPONDING;
        result = sl_mux_send_request(context, old_form, marked ? 0 : refuse, &buffer);
    }
    if (marked && respond->code != 0) {
        // Give the peer time to read the refusal before the session goes.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        sl_mux_close(context, ASF_REQ_ABORT, nullptr);
    }
    area->state = result == 0 && respond->code == 0 ? ASF_RQ_ESTABLISHED : ASF_RQ_FAILED;
    return result;
}

// Aborts an association whose accept failed, with a fresh context, and frees it.
void abort_accepted(asf_association *association)
{
    asf_call_context abort_context{};
    asf_abort_fresh(association, &abort_context);
    if (association->driver_state && sl_mux_drv.close) {
        abort_context.current = association;
        sl_mux_drv.close(&abort_context, ASF_REQ_ABORT | ASF_CLOSE_HARD);
    }
    asf_assoc_detach_request(association);
    asf_assoc_destroy(association);
}

// After the exchange and completion of an accept: a refused check (a class code) keeps the new
// association, which no list holds yet, for the caller's refusal and abort; any other failure
// aborts it and frees what it held.
int settle_accept(asf_call_context *context, asf_association *listener,
                  asf_association *accepted, asf_accept_request *accept, int result)
{
    context->current = listener;
    if (result == 0)
        return 0;
    asf_assoc_control *control = accepted->control;
    if (context->code > 0 && control->conninfo)
        return -1;
    if (!control->conninfo) // not handed over to the association yet
        free_accept_records(accept);
    else
        control->peer_address = accept->peer_address; // freed with the association
    abort_accepted(accepted);
    accept->association = nullptr;
    accept->conninfo = nullptr;
    accept->env_list = nullptr;
    accept->peer_address = nullptr;
    return -1;
}

// The server list owns an accepted association from here.
int link_accepted(asf_call_context *context, asf_accept_request &accept)
{
    asf_association *accepted = accept.association;
    if (!asf_global || asf_list_link(accepted, nullptr, asf_global->lock, &asf_global->servers,
                                     &asf_global->server_count) != 0) {
        abort_accepted(accepted);
        accept.association = nullptr;
        return fail(context, ASF_E_ASSOCIATION);
    }
    accepted->control->state = ASF_CTL_ACCEPTED;
    if (accept.status)
        *accept.status = 0;
    return 0;
}

} // namespace

const char *asf_peer_host_text(const asf_host_entry *host, char *text, size_t size)
{
    static const char unknown[] = "<UNKNOWN-HOST>";
    if (!host || !host->text || (host->kind != 8 && host->kind != 2))
        return unknown;
    const char *from = host->text;
    size_t n = std::strcspn(from, "|");
    if (n == 0 && host->kind == 8 && from[0] == '|') {
        from += 1;
        n = std::strcspn(from, "|");
    }
    if (n == 0 || n >= size)
        return unknown;
    std::memcpy(text, from, n);
    text[n] = '\0';
    return text;
}

int asf_req_accept(asf_call_context *context, asf_assoc_control *listening,
                   asf_request *request)
{
    asf_accept_request &accept = request->accept;
    if (accept.status)
        *accept.status = 1;
    asf_association *accepted = asf_assoc_create(context, ASF_KIND_SERVER, accept.status);
    if (!accepted)
        return -1;
    asf_assoc_control *control = accepted->control;
    control->kind = ASF_KIND_SERVER;
    control->pending_params = listening->pending_params;
    control->pending[0] = listening->pending[0];
    control->state = listening->state;
    if (accept.flags & 0x10)
        accepted->flags |= 0x10;
    accept.association = accepted;
    accept.conninfo = nullptr;
    accept.env_list = nullptr;
    accept.peer_address = nullptr;
    control->server_list = nullptr;
    control->server_index = 0;
    if (asf_accept_start(context, accepted, &accept, request) != 0)
        return -1;
    if (context->mode == 2)
        return 0; // asf_req_accept_done links it when the accept has ended
    return link_accepted(context, accept);
}

int asf_accept_start(asf_call_context *context, asf_association *accepted,
                     asf_accept_request *accept, asf_request *request)
{
    asf_association *listener = context->current;
    if (context->mode == 1) {
        int result = accept_exchange(context, listener, accepted, accept);
        if (result == 0)
            result = accept_complete(context, listener, accepted, accept);
        return settle_accept(context, listener, accepted, accept, result);
    }
    if (context->mode != 2) {
        abort_accepted(accepted);
        accept->association = nullptr;
        return fail(context, ASF_E_PARAMETER);
    }
    asf_assoc_control *control = accepted->control;
    control->saved_completion = context->completion;
    context->completion = asf_accept_callback;
    listener->control->pending_params = accept;
    listener->control->pending[0] = 1;
    // The transports complete within the call: the exchange runs synchronously and its
    // completion is delivered right after it.
    context->mode = 1;
    int result = accept_exchange(context, listener, accepted, accept);
    context->mode = 2;
    if (result != 0) {
        context->completion = control->saved_completion;
        control->saved_completion = nullptr;
        listener->control->pending_params = nullptr;
        listener->control->pending[0] = 0;
        return settle_accept(context, listener, accepted, accept, result);
    }
    asf_accept_callback(context, request);
    return 0;
}

void asf_accept_callback(asf_call_context *context, asf_request *request)
{
    asf_association *listener = context->current;
    asf_assoc_control *listening = listener->control;
    auto *accept = static_cast<asf_accept_request *>(listening->pending_params);
    listening->pending[0] = 0;
    asf_association *accepted = accept ? accept->association : nullptr;
    asf_completion_callback saved = nullptr;
    if (accepted) {
        saved = accepted->control->saved_completion;
        accepted->control->saved_completion = nullptr;
        if (context->code == 0) {
            int result = accept_complete(context, listener, accepted, accept);
            settle_accept(context, listener, accepted, accept, result);
        }
    }
    context->completion = saved;
    if (saved)
        saved(context, request);
}

int asf_req_accept_done(asf_call_context *context, asf_assoc_control *listening)
{
    auto *accept = static_cast<asf_accept_request *>(listening->pending_params);
    listening->pending_params = nullptr;
    if (context->code != 0 || !accept || !accept->association)
        return 0; // a refused check leaves the association to the caller's refusal
    return link_accepted(context, *accept);
}

int asf_req_login(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    control->kind = ASF_KIND_SERVER;
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area || !control->conninfo)
        return fail(context, ASF_E_ASSOCIATION);
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    // The login's service record: the caller's, or one of its own for the peer's service. One
    // that names nobody stands for the process user, without a password.
    asf_login_request &login = request->login;
    asf_conninfo own{};
    asf_conninfo *service = login.service ? login.service : &own;
    if (!login.service)
        std::snprintf(own.service_name, sizeof own.service_name, "%s",
                      control->conninfo->service_name);
    const asf_lookup_identity saved = service->identity;
    char user[257] = {};
    if (saved.type == ASF_ID_NONE || (saved.type == ASF_ID_USER && !saved.user)) {
        if (!asf_login_os.user_name || asf_login_os.user_name(user, sizeof user) != 0 || !*user)
            return fail(context, ASF_E_NOT_CHECKED);
        service->identity = {ASF_ID_CURRENT, user, nullptr, {0, 0}};
    }
    uint32_t mode = control->auth_mode == ASF_AUTH_AT_LOGIN ? ASF_AUTH_PASSWORD : control->auth_mode;
    if (control->server_entry && control->server_entry->options.csm &&
        std::strncmp(control->conninfo->service_name, "dezozov", 12) != 0)
        mode = ASF_AUTH_MODULE;
    int result;
    if (area->state == ASF_RQ_NO_LOGIN)
        result = fail(context, ASF_CLASS_MODULE, ASF_E_NO_LOGIN); // an old peer or a plain transport
    else if (mode == ASF_AUTH_MODULE && asf_login_module(context, control, &login, service) != 0)
        result = -1;
    else
        result = check_peer(context, control, mode);
    service->identity = saved;
    return result;
}

int asf_req_respond(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    control->kind = ASF_KIND_SERVER;
    asf_respond_request &respond = request->respond;
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area)
        return fail(context, ASF_E_ASSOCIATION);
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (respond.protocol_level != -1) {
        if (respond.protocol_level > area->protocol_level && area->protocol_level != -1)
            return fail(context, -25549);
        if (area->protocol_level != -1)
            area->protocol_level = respond.protocol_level;
    }
    int32_t code = respond.code;
    int32_t refusal = 0;
    // A listener that authenticates at login establishes only a checked association.
    if (code == 0 && control->auth_mode == ASF_AUTH_AT_LOGIN &&
        !control->peer_identity.fourth_text) {
        respond.code = 7;
        refusal = ASF_E_NO_LOGIN;
    }
    int result = respond_exchange(context, association, &respond);
    respond.code = code;
    if (refusal != 0) {
        area->state = ASF_RQ_FAILED;
        return fail(context, ASF_CLASS_MODULE, refusal);
    }
    if (result != 0)
        return -1;
    if (code == 0) {
        control->state = ASF_CTL_ESTABLISHED;
        if (control->caller_status)
            *control->caller_status = 0;
    }
    return 0;
}

int asf_req_respond_done(asf_call_context *context, asf_assoc_control *control)
{
    const asf_request_area *area = asf_request_area_of(context->current);
    if (context->code == 0 && area && area->state == ASF_RQ_ESTABLISHED) {
        control->state = ASF_CTL_ESTABLISHED;
        if (control->caller_status)
            *control->caller_status = 0;
        return 0;
    }
    // A refused or failed association ends here; its owner still frees the object.
    const asf_call_context outcome = *context;
    asf_abort_fresh(context->current);
    *context = outcome;
    return 0;
}

int asf_req_login_done(asf_call_context *, asf_assoc_control *)
{
    return 0;
}
