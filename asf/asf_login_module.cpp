// The login of an entry that names a support module: the server asks the client for the module
// handshake with a 00 6E packet, then runs the server side of the module stack, which decides
// whether the peer is the user it claims to be.
//
// The checked mark in the peer's user record is the module's word alone: it is cleared before the
// module runs, and set only when the module checked the very name that the peer claimed.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_requests.h"
#include "asf/connreq.h"
#include "asf/mux.h"

namespace
{

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
    return -1;
}

} // namespace

int asf_login_exchange(asf_call_context *context, asf_login_request *login, asf_conninfo *service)
{
    asf_association *association = context->current;
    asf_request_area *area = asf_request_area_of(association);
    if (!area)
        return fail(context, ASF_E_ASSOCIATION);
    if (area->state == ASF_RQ_NO_LOGIN)
        return fail(context, ASF_E_NO_LOGIN);
    if (area->state != ASF_RQ_LOGIN_EXPECTED)
        return fail(context, ASF_E_ASSOCIATION);
    if (area->protocol_level == -1) {
        area->state = ASF_RQ_ESTABLISHED;
        return 0;
    }
    if (login->protocol_level == -1)
        login->protocol_level = area->protocol_level;
    else
        area->protocol_level = login->protocol_level;
    if (login->exchanged == -1)
        login->exchanged = area->words[0];
    else
        area->words[0] = login->exchanged;
    service->name = area->name;
    service->name.protocol_level = area->protocol_level;

    uint8_t message[SL_MUX_MAX_MESSAGE];
    message[0] = 0;
    message[1] = 0x6e;
    connreq_buffer body{message + 2, int32_t(sizeof message) - 4};
    uint32_t word = 0;
    asf_conninfo *record = service;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env = nullptr;
    asf_process_identity *own = asf_global ? &asf_global->identity : nullptr;
    if (connreq_body_codec(context, CONNREQ_WRITE, &body, &word, &record, &address, &env, own,
                           nullptr) != 0)
        return -1;
    body.position[0] = 0;
    body.position[1] = 0x7f;
    const int32_t length = int32_t(body.position + 2 - message);
    const asf_buffer buffer{message, length, 0, 0, 0, 0, message, int32_t(sizeof message), 0};
    area->state = ASF_RQ_LOGIN_SENDING;
    if (sl_mux_send_request(context, 0, 0, &buffer) != 0) {
        area->state = ASF_RQ_FAILED;
        return -1;
    }
    area->state = ASF_RQ_LOGIN_SENT;
    return 0;
}

int asf_login_module(asf_call_context *context, asf_assoc_control *control, asf_login_request *login,
                     asf_conninfo *service)
{
    asf_conninfo *info = control->conninfo;
    const asf_server_entry *entry = control->server_entry;
    if (!info || !service || !asf_entry_has_csm(entry))
        return fail(context, ASF_E_ASSOCIATION);
    if (asf_login_exchange(context, login, service) != 0) {
        if (context->code == ASF_E_NO_LOGIN)
            return fail(context, ASF_CLASS_MODULE, ASF_E_NO_LOGIN);
        return -1;
    }

    asf_lookup_identity &claimed = info->identity;
    claimed.words[0] &= ~1; // the module's word alone sets it
    const char *text = info->texts[0] ? info->texts[0] : "";
    const asf_csm_parts parts{&claimed, service, text, &control->peer_identity, entry};
    if (asf_csm_accept(context, &parts, entry->options.csm) != 0) {
        if (context->code < 0) {
            context->second_code = context->code;
            context->code = ASF_CLASS_MODULE;
        }
        return -1;
    }
    asf_csm_mark_checked(context->current, &claimed);
    context->code = context->second_code = 0;
    return 0;
}
