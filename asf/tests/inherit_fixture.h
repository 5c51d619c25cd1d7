// A server association as a hand-over finds it: linked alone in the global block's list, with its
// connection information, peer address, environment list, peer identity and request block.
#pragma once

#include "asf/asf.h"
#include "asf/asf_inherit.h"
#include "asf/asf_records.h"

#include <cstring>
#include <vector>

namespace inherit_test
{

// The global block with its lock, for the life of one test.
struct Global {
    Global()
    {
        asf_global = static_cast<asf_global_block *>(asf_zalloc(0, sizeof(asf_global_block)));
        asf_lock_create(&asf_global->lock, "asf_global");
    }
    ~Global()
    {
        if (!asf_global)
            return;
        for (asf_association **list : {&asf_global->clients, &asf_global->servers, &asf_global->listeners})
            while (asf_association *head = *list) {
                *list = head->control->next;
                asf_inherit_release(head);
            }
        asf_call_context context{};
        asf_global_free(&context);
    }
};

inline uint8_t status_byte = 0;

// Makes an association of the kind with its records and links it at the head of its list.
inline asf_association *make_association(int32_t kind, uint8_t *status = &status_byte)
{
    asf_call_context context{};
    asf_association *association = asf_assoc_create(&context, kind, status);
    context.current = association;
    asf_assoc_attach_request(&context, 0, "mw", "soctcp");
    asf_assoc_control &control = *association->control;
    control.kind = kind;
    control.state = ASF_CTL_ACCEPTED;
    control.caller_status = status;

    auto *info = static_cast<asf_conninfo *>(asf_zalloc(1, sizeof(asf_conninfo)));
    strcpy(info->service_name, "brontak");
    info->texts[0] = asf_strdup(1, "tcp_server");
    info->identity.type = 1;
    info->identity.user = asf_strdup(1, "hilda");
    info->words[1] = 0x1234;
    control.conninfo = info;
    if (kind != ASF_KIND_CLIENT) {
        auto *address = static_cast<asf_conninfo_addr *>(asf_zalloc(1, sizeof(asf_conninfo_addr)));
        address->type = ASF_ADDR_SERVER;
        address->server = static_cast<asf_addr_server_part *>(asf_zalloc(1, sizeof(asf_addr_server_part)));
        address->server->request_type = 1;
        address->server->texts[ASF_TEXT_S] = asf_strdup(1, "stores");
        control.peer_address = address;
        auto *env = static_cast<asf_env_list *>(asf_zalloc(1, sizeof(asf_env_list)));
        env->count = 1;
        env->names = static_cast<char **>(asf_zalloc(1, sizeof(char *)));
        env->values = static_cast<char **>(asf_zalloc(1, sizeof(char *)));
        env->names[0] = asf_strdup(1, "DBDATE");
        env->values[0] = asf_strdup(1, "Y4MD-");
        control.env_list = env;
    }
    control.peer_identity.uid = 1007;
    control.peer_identity.host_name = asf_strdup(1, "kestrel");

    // The request area's front: state 20, level 61, address type 1, then the name record.
    auto *request = static_cast<int32_t *>(association->request);
    request[0] = 20;
    request[1] = 61;
    request[2] = 1;
    request[15] = 0x5a5a;
    auto *front = static_cast<char *>(association->request);
    memcpy(front + 12, "mw", 3);
    memcpy(front + 24, "soctcp", 7);

    auto list = kind == ASF_KIND_CLIENT   ? &asf_global->clients
                : kind == ASF_KIND_SERVER ? &asf_global->servers
                                          : &asf_global->listeners;
    auto count = kind == ASF_KIND_CLIENT   ? &asf_global->client_count
                 : kind == ASF_KIND_SERVER ? &asf_global->server_count
                                           : &asf_global->listener_count;
    asf_association *old_head;
    asf_list_link(association, &old_head, asf_global->lock, list, count);
    return association;
}

// The record that asf_inherit_write would put into the pipe for the association.
inline std::vector<uint8_t> record_of(asf_association *association)
{
    std::vector<uint32_t> words(ASF_INHERIT_SIZE / 4);
    asf_marshal_buffer *buffer = asf_buf_create(0, 1, words.data(), ASF_INHERIT_SIZE);
    auto *header = static_cast<asf_inherit_header *>(asf_buf_reserve(buffer, ASF_INHERIT_HEADER_SIZE, nullptr));
    header->length = ASF_INHERIT_HEADER_SIZE;
    header->control_state = association->control->state;
    asf_call_context context{};
    context.current = association;
    std::vector<uint8_t> bytes;
    if (asf_pack_assoc(&context, buffer) == 0) {
        const auto *base = reinterpret_cast<const uint8_t *>(words.data());
        bytes.assign(base, base + buffer->position);
    }
    asf_buf_free(buffer);
    return bytes;
}

} // namespace inherit_test
