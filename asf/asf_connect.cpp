// A client connect's pacing: the clock, the share of the total time-out that each server gets, and
// what a failed attempt leads to (fail, try the same server again, or go on to the next one).
#include "asf/asf_requests.h"

#include <ctime>

namespace {

int64_t system_seconds()
{
    std::time_t now = std::time(nullptr);
    return now == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(now);
}

// Transport codes after which the same server may answer a little later.
bool transient(int32_t code)
{
    return code == -27001 || code == -25582 || code == -25580 || code == -908;
}

// Codes after which another server of the list may do better.
bool try_next(int32_t code)
{
    return code == -27000 || code == -25599 || code == -25588;
}

} // namespace

asf_clock_hooks asf_clock = {system_seconds};

int32_t asf_now(int32_t *out)
{
    int64_t now = asf_clock.now();
    int32_t seconds = now < 0 ? -1 : static_cast<int32_t>(now);
    if (out)
        *out = seconds;
    return seconds;
}

int32_t asf_connect_timeout_seconds(int32_t timeout_ms)
{
    if (timeout_ms < 0)
        return 15;
    return static_cast<int32_t>((static_cast<int64_t>(timeout_ms) + 999) / 1000);
}

int asf_retry_times(int32_t start, int32_t total, int32_t attempts, int32_t servers_left,
                    int32_t *attempt_start, int32_t *window, int32_t *sleep)
{
    if (!attempt_start || !window || !sleep)
        return ASF_E_LOCK;
    int32_t now = asf_now(attempt_start);
    if (now < 0 || now < start)
        return ASF_E_CLOCK;
    *window = 0;
    *sleep = 0;
    if (attempts > 0 && servers_left > 0 && total > 0) {
        int64_t remaining = static_cast<int64_t>(start) + total - now;
        if (remaining < 0)
            remaining = 0;
        int64_t share = (remaining + servers_left - 1) / servers_left;
        *window = static_cast<int32_t>(share);
        *sleep = static_cast<int32_t>((share + attempts - 1) / attempts);
    }
    return 0;
}

int asf_retry_decision(const asf_call_context *context, int32_t attempt_start, int32_t window,
                       int32_t *out_class)
{
    int32_t code = context->code;
    int32_t decided = ASF_RETRY_FAIL;
    int result = 0;
    if (code == 0) {
        decided = ASF_RETRY_DONE;
    } else if (code == ASF_CLASS_REFUSED) {
        decided = context->second_code == ASF_E_NO_SERVERS ? ASF_RETRY_NEXT : ASF_RETRY_FAIL;
    } else if (transient(code)) {
        int32_t now = asf_now(nullptr);
        if (now < 0 || now < attempt_start)
            result = ASF_E_CLOCK;
        else
            decided = static_cast<int64_t>(now) - attempt_start <= window ? ASF_RETRY_SAME
                                                                         : ASF_RETRY_NEXT;
    } else if (try_next(code)) {
        decided = ASF_RETRY_NEXT;
    }
    if (out_class)
        *out_class = decided;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The connect request

#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/connreq.h"
#include "asf/mux.h"
#include "asf/srv_host.h"
#include "asf/srv_lookup.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
    return -1;
}

bool service_is(const asf_conninfo *service, const char *name)
{
    return std::strncmp(service->service_name, name, sizeof service->service_name) == 0;
}

// Frees what the reply of an attempt left in the connect's outs and the peer identity.
void drop_reply(asf_call_context *context, asf_connect_request *connect)
{
    asf_free_conninfo_main(ASF_CODEC_POOL, connect->conninfo);
    asf_free_conninfo_addr(ASF_CODEC_POOL, connect->reply_address);
    asf_free_env_list(ASF_CODEC_POOL, connect->env_out);
    connect->conninfo = nullptr;
    connect->reply_address = nullptr;
    connect->env_out = nullptr;
    asf_assoc_control *control = context->current->control;
    asf_free_identity(ASF_CODEC_POOL, &control->peer_identity);
    std::memset(&control->peer_identity, 0, sizeof control->peer_identity);
}

// The peer's code in a refusal: a client-form address record whose part is of kind 2.
int32_t peer_code(const asf_conninfo_addr *got)
{
    if (got && got->type == ASF_ADDR_CLIENT && got->client && got->client->kind == 2)
        return -int32_t(got->client->error);
    return 0;
}

// Aborts the half-open association of a failed attempt and frees what its reply left.
void abort_attempt(asf_call_context *context, asf_connect_request *connect)
{
    asf_call_context abort_context{};
    abort_context.mode = 1;
    abort_context.timeout_ms = -1;
    abort_context.current = context->current;
    asf_close_request hard{ASF_CLOSE_HARD, 0, nullptr};
    asf_close_route(&abort_context, ASF_REQ_ABORT, &hard);
    drop_reply(context, connect);
}

// Reads the server's reply into the connect's outs.
int read_reply(asf_call_context *context, asf_buffer *reply, asf_connect_request *connect,
               asf_request_area *area, bool *login_packet)
{
    asf_association *association = context->current;
    asf_process_identity *identity = &association->control->peer_identity;
    connreq_identity_defaults(identity);
    uint8_t *data = reply->data;
    int32_t length = reply->length;
    uint32_t word = 0;
    asf_float_format format{};
    asf_call_context parse{};
    int result;
    *login_packet = false;
    if (length < 2 || data[0] != 0 || (data[1] != 0x64 && data[1] != 0x6e)) {
        connreq_buffer in{data, length};
        result = connreq_reply_codec(&parse, area->address_type, CONNREQ_READ, &in, &word,
                                     &connect->conninfo, &connect->reply_address,
                                     &connect->env_out, identity, &format);
    } else {
        *login_packet = data[1] == 0x6e;
        connreq_buffer in{data + 2, length - 2};
        result = connreq_body_codec(&parse, CONNREQ_READ, &in, &word, &connect->conninfo,
                                    &connect->reply_address, &connect->env_out, identity,
                                    &format);
    }
    if (result != 0 || !connect->conninfo)
        return -1;
    area->protocol_level = connect->conninfo->name.protocol_level;
    return 0;
}

sl_mux_share shared_connection(asf_call_context *context, const asf_server_entry &entry);

// `*started` (when given) tells whether the request reached the transport; `share`: the request
// may go as a new session on a multiplexed connection that another association opened.
int connect_exchange(asf_call_context *context, const asf_server_entry &entry,
                     asf_connect_request *connect, bool *started = nullptr, bool share = false)
{
    asf_conninfo *service = connect->service;
    const asf_name_record saved_name = service->name;
    const asf_lookup_identity saved_identity = service->identity;
    asf_addr_server_part *part = connect->peer_address->type == ASF_ADDR_SERVER
                                     ? connect->peer_address->server
                                     : nullptr;
    char *saved_texts[2] = {part ? part->texts[0] : nullptr, part ? part->texts[1] : nullptr};

    asf_name_record &name = service->name;
    asf_name_defaults(&name, &entry);
    if (service->identity.type == ASF_ID_NONE || !service->identity.password) {
        service->identity.type = entry.identity_type == ASF_ID_CURRENT ? ASF_ID_USER
                                                                       : entry.identity_type;
        service->identity.user = entry.user;
        service->identity.password = entry.password;
    }
    // The request travels before the module stack is up: with a module no password goes in it
    // (the module authenticates the user), neither the entry's nor the caller's.
    if (asf_entry_has_csm(&entry) && !service_is(service, "dezozov"))
        service->identity.password = nullptr;
    if (part && entry.server_name)
        part->texts[0] = entry.server_name;
    if (part && entry.database)
        part->texts[1] = entry.database;
    connect->name = name;

    const auto restore = [&](int result) {
        service->name = saved_name;
        service->identity = saved_identity;
        if (part) {
            part->texts[0] = saved_texts[0];
            part->texts[1] = saved_texts[1];
        }
        return result;
    };

    if (asf_assoc_attach_request(context, 1, name.server_kind, name.protocol_name) != 0)
        return restore(-1);
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    std::memset(area, 0, sizeof *area);
    area->state = ASF_RQ_CONNECTING;
    area->name = name;
    asf_address_protocol(entry.address.text, area->name.protocol_name);
    const asf_transport_request transport{{ASF_ADDRESS_TEXT, entry.address.text},
                                          entry.options.buffer_size,
                                          entry.options.keep_alive & 1};
    if (asf_direct_kind(name.server_kind)) {
        if (started)
            *started = true;
        int result = sl_mux_drv.connect ? sl_mux_drv.connect(context, &transport)
                                        : fail(context, ASF_E_ASSOCIATION);
        area->state = result == 0 ? ASF_RQ_ESTABLISHED : ASF_RQ_FAILED;
        area->protocol_level = -1;
        return restore(result);
    }

    uint8_t message[SL_MUX_MAX_MESSAGE];
    int32_t length = 0;
    int32_t flag = 0;
    uint32_t word = 0;
    asf_process_identity *own = asf_global ? &asf_global->identity : nullptr;
    asf_conninfo_addr *address = connect->peer_address;
    asf_env_list *env = connect->env_list;
    bool line_form = address->type == ASF_ADDR_SERVER &&
                     (service_is(service, "brontak") || service_is(service, "dezozov")) &&
                     !connreq_needs_binary(service, address, env);
    if (address->type != ASF_ADDR_SERVER && address->type != ASF_ADDR_OPAQUE)
        return restore(fail(context, ASF_E_PARAMETER));
    if (line_form) {
        connreq_buffer out{message, sizeof message};
        if (connreq_line_codec(context, CONNREQ_WRITE, &out, &word, &service, &address, &env,
                               own, nullptr) != 0)
            return restore(-1);
        length = out.length;
        flag = SL_MODE_WRAPPED;
    } else {
        message[0] = 0;
        message[1] = 0x64;
        connreq_buffer out{message + 2, int32_t(sizeof message) - 4};
        if (connreq_body_codec(context, CONNREQ_WRITE, &out, &word, &service, &address, &env,
                               own, nullptr) != 0)
            return restore(-1);
        out.position[0] = 0;
        out.position[1] = 0x7f;
        length = int32_t(out.position + 2 - message);
        flag = 0; // a plain header: the multiplexer reads 512 as a session on a shared connection
    }
    int32_t type = part ? part->request_type : -1;
    area->address_type = type;
    flag |= type == 6 ? 4 : type == 7 ? 2 : type == 11 ? (part->texts[1] && *part->texts[1] ? 1 : 4) : 1;

    const sl_mux_connect_request request{transport, entry.options.multiplex ? 1 : 0};
    const asf_buffer buffer{message, length, 0, 0, 0, 0, message, int32_t(sizeof message), 0};
    asf_buffer *reply = nullptr;
    if (started)
        *started = true;
    sl_mux_share reuse = share ? shared_connection(context, entry) : sl_mux_share{};
    int connected = sl_mux_connect_shared(context, flag, &request, name.protocol_level, &buffer,
                                          &reply, &reuse);
    if (connected != 0 && context->code != ASF_CLASS_REFUSED) {
        if (context->code == -908 && part && part->texts[0] && *part->texts[0])
            std::snprintf(context->text, sizeof context->text, "%s", part->texts[0]);
        sl_mux_buffer_free(reply);
        area->state = ASF_RQ_FAILED;
        return restore(-1);
    }
    bool login_packet = false;
    int parsed = reply ? read_reply(context, reply, connect, area, &login_packet) : -1;
    sl_mux_buffer_free(reply);
    if (parsed != 0) {
        area->state = ASF_RQ_FAILED;
        if (context->code != ASF_CLASS_REFUSED)
            fail(context, ASF_E_CODEC);
        return restore(-1);
    }
    if (context->code == ASF_CLASS_REFUSED) {
        area->state = ASF_RQ_FAILED;
        return restore(fail(context, ASF_CLASS_REFUSED, peer_code(connect->reply_address)));
    }
    area->state = login_packet ? ASF_RQ_REPLY_AWAITED : ASF_RQ_ESTABLISHED;
    return restore(0);
}

// A module layer's failure as the caller sees it: class 8 with the module's code underneath.
int module_failure(asf_call_context *context)
{
    if (context->code == 0)
        context->code = CSM_ERR_NO_CONFIG;
    if (context->code < 0) {
        context->second_code = context->code;
        context->code = ASF_CLASS_MODULE;
    }
    return -1;
}

// After the exchange with an entry that names a module: the client side of the module stack,
// then the server's final reply through it.
int connect_module(asf_call_context *context, const asf_server_entry &entry,
                   asf_connect_request *connect)
{
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (asf_csm_load_once(context) != 0)
        return module_failure(context);
    if (connect->reply_address)
        return fail(context, ASF_E_NOT_CHECKED);
    // A server that did not ask for the module handshake would leave the module waiting for
    // a greeting that never comes.
    if (!area || area->state != ASF_RQ_REPLY_AWAITED)
        return fail(context, ASF_E_ASSOCIATION);
    asf_lookup_identity user = connect->service->identity;
    if (user.type == ASF_ID_NONE || !user.user) {
        user.type = entry.identity_type == ASF_ID_CURRENT ? ASF_ID_USER : entry.identity_type;
        user.user = entry.user;
    }
    user.password = nullptr;
    asf_assoc_control *control = association->control;
    const asf_csm_parts parts{&user, connect->service, nullptr, &control->peer_identity, &entry};
    if (asf_csm_connect(context, &parts, entry.options.csm, 1) != 0)
        return module_failure(context);
    return asf_connect_reply(context, &connect->reply_address, &connect->env_out,
                             &control->peer_identity);
}

// Multiplexing is for the "brontak" service over a transport that frames, when the entry asks;
// otherwise the entry's option is cleared.
bool may_multiplex(const asf_conninfo *service, asf_server_entry &entry)
{
    if (entry.options.multiplex && service_is(service, "brontak") &&
        std::strncmp(entry.protocol, "ipcshm", sizeof entry.protocol) != 0)
        return true;
    entry.options.multiplex = 0;
    return false;
}

// A session slot on a client association's multiplexed connection to the same address, or none
// (no control). The slot is taken under the global lock, which keeps a listed client that is not
// closing from closing meanwhile; from then on the connection outlives that client. The attribute
// is asked with the candidate as current association.
sl_mux_share shared_connection(asf_call_context *context, const asf_server_entry &entry)
{
    sl_mux_share share{};
    if (!asf_global || !entry.address.text || asf_lock(asf_global->lock) != 0)
        return share;
    asf_association *const caller = context->current;
    for (asf_association *candidate = asf_global->clients; candidate && !share.control;
         candidate = candidate->control->next) {
        const asf_server_entry *used = candidate->control->server_entry;
        // One module stack per connection: it could not decode another session's messages.
        if (candidate == caller || candidate->control->state == ASF_CTL_CLOSING || !used ||
            !used->address.text || std::strcmp(used->address.text, entry.address.text) != 0 ||
            asf_csm_active(candidate))
            continue;
        asf_call_context query = *context;
        query.current = candidate;
        net_attribute attribute{9, {0, 0}};
        if (sl_mux_get_attr(&query, &attribute) != 0 || !attribute.result[0] ||
            !attribute.result[1])
            continue;
        const int32_t sessions = *reinterpret_cast<const int32_t *>(attribute.result[0]);
        const uint32_t flags = *reinterpret_cast<const uint32_t *>(attribute.result[1]);
        if ((flags & SL_SHARED) && sessions < SL_MUX_SLOTS)
            sl_mux_share_reserve(candidate, caller, &share);
    }
    asf_unlock(asf_global->lock);
    return share;
}

bool names_server(int32_t code)
{
    return code == -25588 || code == -25559 || code == -25558 || code == -908;
}

// The entry's data pass through a support module ("dezozov" never uses one).
bool runs_module(const asf_conninfo *service, const asf_server_entry &entry)
{
    return asf_entry_has_csm(&entry) && !service_is(service, "dezozov");
}

// One attempt on an entry: the exchange, then for a module entry its stack and the final reply.
// (An entry that names a module has its multiplex option cleared when it is read.)
int attempt_entry(asf_call_context *context, asf_server_entry &entry, asf_connect_request *connect,
                  bool *started = nullptr)
{
    const bool module = runs_module(connect->service, entry);
    if (connect_exchange(context, entry, connect, started,
                         may_multiplex(connect->service, entry)) != 0)
        return -1;
    return module ? connect_module(context, entry, connect) : 0;
}

// An attempt that succeeded: the connection information, the reply's records and a copy of the
// entry stay with the association. 0, or -1 with the association aborted.
int keep_connected(asf_call_context *context, const asf_server_entry &entry,
                   asf_connect_request *connect)
{
    asf_assoc_control *control = context->current->control;
    const bool needs_address = !runs_module(connect->service, entry) &&
                               (std::strncmp(entry.server_kind, "mw", 8) == 0 ||
                                std::strncmp(entry.server_kind, "mv", 8) == 0 ||
                                std::strncmp(entry.server_kind, "qx", 8) == 0);
    if (needs_address && !connect->reply_address &&
        asf_request_area_of(context->current)->protocol_level != -1) {
        abort_attempt(context, connect);
        return fail(context, ASF_E_NOT_CHECKED);
    }
    control->server_entry = asf_dup_server_entry(0, &entry);
    if (!control->server_entry) {
        abort_attempt(context, connect);
        return fail(context, ASF_E_MEMORY, 12);
    }
    control->conninfo = connect->conninfo;
    control->env_list = connect->env_out;
    if (connect->reply_address && connect->reply_address->type == ASF_ADDR_CLIENT)
        control->peer_address = connect->reply_address;
    return 0;
}

int connect_sync(asf_call_context *context, asf_connect_request *connect, asf_server_list *list,
                 int32_t start, int32_t total)
{
    int32_t attempt_start = 0, window = 0, sleep = 0;
    if (int result = asf_retry_times(start, total, connect->attempts, list->count,
                                     &attempt_start, &window, &sleep))
        return fail(context, result);
    const char *failed_server = nullptr;
    for (int32_t i = 0; i < list->count;) {
        asf_server_entry &entry = list->entries[i];
        failed_server = entry.server_name;
        if (entry.error != 0) {
            fail(context, entry.error);
            ++i;
            continue;
        }
        context->code = context->second_code = 0;
        if (attempt_entry(context, entry, connect) == 0) {
            if (keep_connected(context, entry, connect) == 0)
                return 0;
            break;
        }
        int32_t decided = ASF_RETRY_FAIL;
        if (asf_retry_decision(context, attempt_start, window, &decided) != 0)
            break;
        if (decided == ASF_RETRY_SAME) {
            std::this_thread::sleep_for(std::chrono::seconds(sleep));
            abort_attempt(context, connect);
            continue;
        }
        if (decided != ASF_RETRY_NEXT || i + 1 >= list->count)
            break;
        asf_call_context failure = *context;
        abort_attempt(context, connect);
        *context = failure;
        ++i;
        if (int result = asf_retry_times(start, total, connect->attempts, list->count - i,
                                         &attempt_start, &window, &sleep))
            return fail(context, result);
    }
    if (names_server(context->code) && failed_server)
        std::snprintf(context->text, sizeof context->text, "%s", failed_server);
    asf_call_context failure = *context;
    abort_attempt(context, connect);
    *context = failure;
    return -1;
}

// ---- the asynchronous loop: between attempts its state lives in the control record (the list,
// the index, the retry times, the saved callback and the pending parameters)

asf_connect_request *pending_connect(const asf_assoc_control *control)
{
    return static_cast<asf_connect_request *>(control->pending_params);
}

// Aborts the half-open association and keeps the error that made the attempt fail.
void abort_keeping_error(asf_call_context *context, asf_connect_request *connect)
{
    const asf_call_context failure = *context;
    abort_attempt(context, connect);
    *context = failure;
}

// Starts the attempt on the entry at the control record's index, passing over entries that carry
// their own error. 0 once the request reached the transport: the attempt's outcome is then in
// the context and its completion follows. -1 when nothing could be started.
int start_attempt(asf_call_context *context, asf_connect_request *connect)
{
    asf_assoc_control *control = context->current->control;
    asf_server_list *list = control->server_list;
    for (; control->server_index < list->count; ++control->server_index) {
        asf_server_entry &entry = list->entries[control->server_index];
        if (entry.error != 0) {
            fail(context, entry.error);
            continue;
        }
        context->code = context->second_code = 0;
        // The transports complete within the call, so the multiplexer runs its exchange (and a
        // module's handshake and final reply) to the end synchronously; the loop delivers the
        // completion afterwards.
        bool started = false;
        const int32_t mode = context->mode;
        context->mode = 1;
        attempt_entry(context, entry, connect, &started);
        context->mode = mode;
        if (!started) {
            abort_keeping_error(context, connect); // a request block may be attached
            return -1;
        }
        control->pending[0] = 1;
        return 0;
    }
    return -1;
}

// The end of the loop: the failing entry's server in the text, the list freed, and the caller's
// callback back in the context and called.
void finish_async(asf_call_context *context, asf_connect_request *connect, asf_request *request)
{
    asf_assoc_control *control = context->current->control;
    asf_server_list *list = control->server_list;
    if ((context->code == -25588 || context->code == -25559) && list && list->count > 0) {
        const int32_t at = std::min(control->server_index, list->count - 1);
        if (const char *server = list->entries[at].server_name)
            std::snprintf(context->text, sizeof context->text, "%s", server);
    }
    if (context->code != 0)
        drop_reply(context, connect);
    asf_free_server_list(0, list);
    control->server_list = nullptr;
    control->server_index = 0;
    control->pending[0] = 0;
    context->completion = control->saved_completion;
    control->saved_completion = nullptr;
    if (context->completion)
        context->completion(context, request);
}

} // namespace

int asf_connect_reply(asf_call_context *context, asf_conninfo_addr **reply_address,
                      asf_env_list **env_out, asf_process_identity *peer_identity)
{
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area || area->state != ASF_RQ_REPLY_AWAITED)
        return fail(context, ASF_E_ASSOCIATION);
    if (area->protocol_level == -1) {
        area->state = ASF_RQ_ESTABLISHED;
        return 0;
    }
    asf_buffer *message = nullptr;
    if (sl_mux_recv_data(context, &message) != 0 || !message) {
        area->state = ASF_RQ_FAILED;
        return -1;
    }
    const uint8_t *data = message->data;
    if (message->length < 4 || data[0] != 0 || data[1] != 0x6f) {
        area->state = ASF_RQ_FAILED;
        return fail(context, ASF_E_CODEC);
    }
    const bool refused = data[2] != 0 || data[3] != 0;
    asf_conninfo *service = nullptr;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env = nullptr;
    asf_process_identity identity{};
    connreq_identity_defaults(&identity);
    uint32_t word = 0;
    asf_float_format format{};
    asf_call_context parse{};
    connreq_buffer in{message->data + 4, message->length - 4};
    const int parsed = connreq_body_codec(&parse, CONNREQ_READ, &in, &word, &service, &address,
                                          &env, &identity, &format);
    asf_free_conninfo_main(ASF_CODEC_POOL, service);
    if (parsed != 0) {
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env);
        asf_free_identity(ASF_CODEC_POOL, &identity);
        area->state = ASF_RQ_FAILED;
        return fail(context, ASF_E_CODEC);
    }
    const int32_t code = peer_code(address);
    asf_free_conninfo_addr(ASF_CODEC_POOL, *reply_address);
    *reply_address = address;
    asf_free_env_list(ASF_CODEC_POOL, *env_out);
    *env_out = env;
    if (peer_identity) {
        asf_free_identity(ASF_CODEC_POOL, peer_identity);
        *peer_identity = identity;
    } else {
        asf_free_identity(ASF_CODEC_POOL, &identity);
    }
    if (refused) {
        area->state = ASF_RQ_FAILED;
        return fail(context, ASF_CLASS_REFUSED, code);
    }
    area->state = ASF_RQ_ESTABLISHED;
    return 0;
}

void asf_connect_callback(asf_call_context *context, asf_request *request)
{
    asf_assoc_control *control = context->current->control;
    asf_connect_request *connect = pending_connect(control);
    control->pending[0] = 0;
    const asf_server_list *list = control->server_list;
    int32_t decided = ASF_RETRY_FAIL;
    if (int result = asf_retry_decision(context, control->retry_attempt_start,
                                        control->retry_window, &decided)) {
        fail(context, result);
        return finish_async(context, connect, request);
    }
    switch (decided) {
    case ASF_RETRY_DONE:
        keep_connected(context, list->entries[control->server_index], connect);
        break;
    case ASF_RETRY_SAME:
        std::this_thread::sleep_for(std::chrono::seconds(control->retry_sleep));
        abort_attempt(context, connect);
        if (start_attempt(context, connect) == 0)
            return; // its completion follows
        break;
    case ASF_RETRY_NEXT:
        if (control->server_index + 1 >= list->count)
            break;
        abort_keeping_error(context, connect);
        ++control->server_index;
        if (int result = asf_retry_times(control->retry_start, control->retry_total_timeout,
                                         control->retry_attempts,
                                         list->count - control->server_index,
                                         &control->retry_attempt_start, &control->retry_window,
                                         &control->retry_sleep)) {
            fail(context, result);
            break;
        }
        if (start_attempt(context, connect) == 0)
            return;
        break;
    default:
        break;
    }
    finish_async(context, connect, request);
}

int asf_connect_async(asf_call_context *context, asf_connect_request *connect,
                      asf_server_list *list, int32_t start, int32_t total, asf_request *request)
{
    asf_assoc_control *control = context->current->control;
    if (list->count == 0) {
        asf_free_server_list(0, list);
        return fail(context, ASF_E_NO_SERVERS);
    }
    control->conninfo = nullptr;
    control->peer_address = nullptr;
    control->env_list = nullptr;
    control->server_list = list;
    control->server_index = 0;
    control->retry_start = start;
    control->retry_total_timeout = total;
    control->retry_attempts = connect->attempts;
    control->pending_params = connect;
    const auto give_up = [&](int32_t code) {
        if (code != 0)
            fail(context, code);
        asf_free_server_list(0, list);
        control->server_list = nullptr;
        return -1;
    };
    if (int result = asf_retry_times(start, total, connect->attempts, list->count,
                                     &control->retry_attempt_start, &control->retry_window,
                                     &control->retry_sleep))
        return give_up(result);
    control->saved_completion = context->completion;
    context->completion = asf_connect_callback;
    if (start_attempt(context, connect) != 0) {
        context->completion = control->saved_completion;
        control->saved_completion = nullptr;
        return give_up(0);
    }
    // Each attempt has completed by the time its start returns: deliver the completions here, one
    // after another, rather than nested inside the start of the next attempt.
    while (context->completion == asf_connect_callback)
        asf_connect_callback(context, request);
    return 0;
}

int asf_connect_start(asf_call_context *context, asf_connect_request *connect,
                      asf_request *request)
{
    context->code = context->second_code = 0;
    if (!connect || !connect->service || !connect->peer_address || !connect->peer_address->part)
        return fail(context, ASF_E_PARAMETER);
    asf_association *association = context->current;
    if (!asf_assoc_valid_front(association) || !asf_assoc_valid_back(association))
        return fail(context, ASF_E_ASSOCIATION);
    asf_assoc_control *control = association->control;
    control->server_list = nullptr;
    control->server_index = 0;
    connect->conninfo = nullptr;
    connect->reply_address = nullptr;
    connect->env_out = nullptr;
    const asf_lookup_identity &identity = connect->service->identity;
    if (identity.type == ASF_ID_USER && identity.user && !identity.password &&
        !service_is(connect->service, "dezozov"))
        return fail(context, ASF_E_NO_PASSWORD);
    int32_t total = asf_connect_timeout_seconds(context->timeout_ms);
    int mode = connect->peer_address->type == ASF_ADDR_SERVER &&
                       connect->peer_address->server->request_type == 1
                   ? 1
                   : 0;
    asf_server_list *list = nullptr;
    if (asf_srv_lookup(context, mode, &identity, &connect->address, &list) != 0) {
        asf_free_server_list(0, list);
        return -1;
    }
    if (!list)
        return fail(context, ASF_E_LOCK);
    if (list->count == 0) {
        asf_free_server_list(0, list);
        return fail(context, ASF_E_NO_SERVERS);
    }
    int32_t start = asf_now(nullptr);
    if (start < 0) {
        asf_free_server_list(0, list);
        return fail(context, ASF_E_CLOCK);
    }
    if (!service_is(connect->service, "dezozov") && asf_global)
        asf_global->identity.thread_id = asf_os_thread_id();
    if (context->mode == 2)
        return asf_connect_async(context, connect, list, start, total, request); // owns the list
    int result = context->mode == 1 ? connect_sync(context, connect, list, start, total)
                                    : fail(context, ASF_E_PARAMETER);
    asf_free_server_list(0, list);
    return result;
}

namespace {

// Links a connected client association into its parent's child list when it was opened through a
// server association, else into the global client list, and hands it out in the parameters.
int link_client(asf_call_context *context, asf_assoc_control *control,
                asf_connect_request &connect)
{
    asf_association *association = context->current;
    asf_association *parent = connect.parent;
    int linked;
    if (asf_assoc_valid_front(parent) && parent->kind == ASF_KIND_SERVER) {
        control->parent = parent;
        linked = asf_list_link(association, nullptr, parent->lock, &parent->control->first_child,
                               &parent->control->child_count);
    } else {
        linked = asf_global ? asf_list_link(association, nullptr, asf_global->lock,
                                            &asf_global->clients, &asf_global->client_count)
                            : -1;
    }
    if (linked != 0)
        return fail(context, ASF_E_ASSOCIATION);
    connect.association = association;
    return 0;
}

} // namespace

int asf_req_connect(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    control->kind = ASF_KIND_CLIENT;
    if (control->caller_status)
        *control->caller_status = 1;
    asf_connect_request &connect = request->connect;
    if (asf_connect_start(context, &connect, request) != 0)
        return -1;
    if (context->mode == 2)
        return 0; // asf_req_connect_done links it when the connect has ended
    if (link_client(context, control, connect) != 0)
        return -1;
    control->state = ASF_CTL_ESTABLISHED;
    return 0;
}

int asf_req_connect_done(asf_call_context *context, asf_assoc_control *control)
{
    asf_connect_request *connect = pending_connect(control);
    control->pending_params = nullptr;
    if (context->code != 0 && context->code != ASF_CLASS_REFUSED) {
        asf_abort_fresh(context->current);
        control->state = ASF_CTL_FAILED;
        if (control->caller_status)
            *control->caller_status = 1;
        return -1;
    }
    if (!connect || link_client(context, control, *connect) != 0)
        return -1;
    // A refused association stays linked as failed, for its owner to abort.
    control->state = context->code == 0 ? ASF_CTL_ESTABLISHED : ASF_CTL_FAILED;
    return 0;
}
