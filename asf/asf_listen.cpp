// Listening: the set-up of a listener association (looked up, named, attached to a request block
// and listening on its transport or through the multiplexer) and the dynamic listener, which picks
// an address of this host and records it in ZOZAZOV/.dynamic_listener.
#include "asf/asf.h"
#include "asf/asf_csm.h"
#include "asf/asf_requests.h"
#include "asf/mux.h"
#include "asf/srv_host.h"
#include "asf/srv_lookup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
    return -1;
}

int listen_on_entry(asf_call_context *context, asf_listen_request *listen,
                    const asf_server_entry &entry)
{
    asf_association *association = context->current;
    asf_assoc_control *control = association->control;
    control->server_list = nullptr;
    control->server_index = 0;
    asf_name_defaults(&listen->name, &entry);
    uint32_t kind = listen->kind & ~0x10u;
    if (kind != 0 && kind != 3)
        return fail(context, ASF_E_LOCK);
    if (asf_assoc_attach_request(context, 0, listen->name.server_kind,
                                 listen->name.protocol_name) != 0)
        return -1;
    asf_request_area *area = asf_request_area_of(association);
    area->state = ASF_RQ_LISTENING;
    area->name = listen->name;
    asf_address_protocol(entry.address.text, area->name.protocol_name);
    const asf_transport_request transport{{ASF_ADDRESS_TEXT, entry.address.text},
                                          entry.options.buffer_size,
                                          entry.options.keep_alive & 1};
    int result;
    if (asf_direct_kind(listen->name.server_kind)) {
        area->protocol_level = -1;
        result = sl_mux_drv.listen ? sl_mux_drv.listen(context, &transport, 0)
                                   : fail(context, ASF_E_ASSOCIATION);
    } else {
        area->protocol_level = listen->name.protocol_level;
        const sl_mux_listen_params params{listen->kind & 0x10u, listen->name.protocol_level};
        result = sl_mux_listen(context, &transport, &params);
    }
    if (result != 0) {
        area->state = ASF_RQ_FAILED;
        return -1;
    }
    control->protocol_level = listen->name.protocol_level;
    control->auth_mode = listen->auth_mode;
    control->server_entry = asf_dup_server_entry(0, &entry);
    if (!control->server_entry) {
        area->state = ASF_RQ_FAILED;
        return fail(context, ASF_E_MEMORY, 12);
    }
    return 0;
}

// Aborts the listener whose set-up failed, keeping the set-up's error.
void abort_listener(asf_call_context *context, asf_assoc_control *control, uint8_t *status)
{
    asf_abort_fresh(context->current);
    control->state = ASF_CTL_FAILED;
    if (status)
        *status |= 1;
}

int link_listener(asf_call_context *context)
{
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (asf_list_link(context->current, nullptr, asf_global->lock, &asf_global->listeners,
                      &asf_global->listener_count) != 0)
        return fail(context, ASF_E_ASSOCIATION);
    return 0;
}

// Appends the line to ZOZAZOV/.dynamic_listener below the current directory.
void record_dynamic(const char *line)
{
    char path[64];
    std::snprintf(path, sizeof path, "%s/.dynamic_listener", "ZOZAZOV");
    std::FILE *file;
    do {
        errno = 0;
        file = std::fopen(path, "ab");
    } while (!file && errno == EINTR);
    if (!file)
        return; // the listener itself is set up; only the record of it is missing
    std::fputs(line, file);
    std::fclose(file);
}

} // namespace

void asf_address_protocol(const char *address, char *protocol)
{
    std::memset(protocol, 0, 8);
    const char *bar = address ? std::strchr(address, '|') : nullptr;
    bar = bar ? std::strchr(bar + 1, '|') : nullptr;
    if (!bar)
        return;
    ++bar;
    size_t n = std::strcspn(bar, "|");
    std::memcpy(protocol, bar, n < 8 ? n : 8);
}

bool asf_direct_kind(const char *kind)
{
    return std::strncmp(kind, "raw", 8) == 0 || std::strncmp(kind, "dr", 8) == 0;
}

void asf_name_defaults(asf_name_record *name, const asf_server_entry *entry)
{
    if (!name->server_kind[0])
        std::memcpy(name->server_kind, entry->server_kind, sizeof name->server_kind);
    if (name->protocol_level == -1)
        name->protocol_level = 61;
    if (!name->protocol_name[0])
        std::memcpy(name->protocol_name, entry->protocol, sizeof name->protocol_name);
    if (name->version == -1)
        name->version = 1;
}

int asf_listen_start(asf_call_context *context, asf_listen_request *listen)
{
    uint32_t mode = listen->auth_mode;
    if ((mode != ASF_AUTH_NONE && mode != ASF_AUTH_PASSWORD && mode != ASF_AUTH_AT_LOGIN) ||
        !listen->address.text || !listen->address.text[0])
        return fail(context, ASF_E_PARAMETER);
    // A listener speaks for no user: the lookup need not ask who runs the process.
    char no_user[] = "";
    const asf_lookup_identity nobody{ASF_ID_USER, no_user, nullptr, {0, 0}};
    const asf_address_value address{listen->address.type, listen->address.text};
    asf_server_list *list = nullptr;
    if (asf_srv_lookup(context, 1, &nobody, &address, &list) != 0)
        return -1;
    int result = 0;
    if (!list || list->count < 1) {
        result = fail(context, ASF_E_NO_SERVERS);
    } else if (list->entries[0].error != 0) {
        result = fail(context, list->entries[0].error);
    } else if (asf_entry_has_csm(&list->entries[0]) && !asf_csm_configured() &&
               asf_csm_load_once(context) != 0) {
        result = fail(context, ASF_CLASS_MODULE, context->code ? context->code : CSM_ERR_NO_CONFIG);
    } else {
        result = listen_on_entry(context, listen, list->entries[0]);
    }
    asf_free_server_list(0, list);
    return result;
}

int asf_dynamic_address(const char *protocol, const char *server, char *line, size_t room)
{
    char host[257];
    if (asf_os_host_name(host, sizeof host) != 0 || std::strlen(host) > 256)
        return ASF_E_MEMORY;
    int written;
    if (std::strlen(protocol) > 3 && std::strcmp(protocol + 3, "tcp") == 0) {
        int32_t now = asf_now(nullptr);
        int port = static_cast<int>((now < 0 ? 0 : now) & 0x4FFF) + 0x5000;
        written = std::snprintf(line, room, "%s%s%d%s%s%c", host, "|", port, "|", protocol, '\n');
    } else {
        written = std::snprintf(line, room, "%s%s%d%s%s%c", host, "|", 0, "|", server, '\n');
    }
    return written < 0 || static_cast<size_t>(written) >= room ? ASF_E_MEMORY : 0;
}

int asf_req_listen(asf_call_context *context, asf_assoc_control *control, asf_request *request)
{
    asf_listen_request &listen = request->listen;
    asf_association *association = context->current;
    uint32_t kind = listen.kind & ~0x10u;
    control->kind = ASF_KIND_LISTENER;
    if (kind == 0 || kind == 3)
        control->caller_status = listen.status;
    listen.association = association;
    switch (kind) {
    case 0: {
        if (link_listener(context) != 0)
            return -1;
        if (asf_listen_start(context, &listen) != 0) {
            abort_listener(context, control, listen.status);
            if (listen.status)
                *listen.status = 1;
            return -1;
        }
        if (listen.status)
            *listen.status = 0;
        return 0;
    }
    case 1:
    case 2: {
        const asf_transport_request transport{{ASF_ADDRESS_TEXT, nullptr}, 0, 0};
        if (!sl_mux_drv.listen)
            return fail(context, ASF_E_ASSOCIATION);
        return sl_mux_drv.listen(context, &transport, static_cast<int>(kind));
    }
    case 3: {
        char server[257] = {};
        if (listen.address.type == ASF_NAME_DATABASE && listen.address.text) {
            char database[257];
            if (asf_split_db_server(listen.address.text, server, database) != 0)
                server[0] = '\0';
        }
        char protocol[9] = {};
        std::memcpy(protocol, listen.name.protocol_name, 8);
        if (!protocol[0]) {
            std::strcpy(protocol, "ipcshm");
            std::memcpy(listen.name.protocol_name, protocol, 6);
        }
        char line[ASF_DYNAMIC_ADDRESS_SIZE];
        int result = asf_dynamic_address(protocol, server, line, sizeof line);
        if (result != 0)
            return fail(context, result, 12);
        // The caller gets the address without the newline; the file's line keeps it.
        size_t length = std::strlen(line) - 1;
        if (!listen.address.text || listen.address_room <= 0 ||
            length >= static_cast<size_t>(listen.address_room))
            return fail(context, ASF_E_PARAMETER);
        std::memcpy(listen.address.text, line, length);
        listen.address.text[length] = '\0';
        listen.address.type = ASF_NAME_LITERAL;
        if (link_listener(context) != 0)
            return -1;
        if (asf_listen_start(context, &listen) != 0) {
            abort_listener(context, control, listen.status);
            return -1;
        }
        record_dynamic(line);
        return 0;
    }
    default:
        return fail(context, ASF_E_NO_LOGIN);
    }
}
