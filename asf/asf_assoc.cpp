// Associations, their request block, driver-state block and four buffer slots, the lists of the
// global block, and the global block itself. Objects are checked by their magic words before use.
#include "asf/asf.h"

#include "oslib/nt_api.h"

#include <cstring>

asf_global_block *asf_global;

namespace
{

void set_error(asf_call_context *context, int32_t code, int32_t second)
{
    if (context) {
        context->code = code;
        context->second_code = second;
    }
}

bool bad_pointer(const void *pointer)
{
    return !pointer || reinterpret_cast<uintptr_t>(pointer) == ~uintptr_t(0);
}

// Index of the slot that the flag bits choose, -1 for neither send nor receive.
int slot_index(uint32_t flags)
{
    const int side = flags & ASF_SLOT_SEND ? 0 : flags & ASF_SLOT_RECV ? 1 : -1;
    if (side < 0)
        return -1;
    return flags & ASF_SLOT_URGENT ? side + 2 : side;
}

} // namespace

bool asf_assoc_valid_front(const asf_association *association)
{
    return !bad_pointer(association) && association->front_magic == ASF_FRONT_MAGIC;
}

bool asf_assoc_valid_back(const asf_association *association)
{
    return !bad_pointer(association) && association->back_magic == ASF_BACK_MAGIC;
}

asf_association *asf_assoc_create(asf_call_context *context, int32_t kind, void *user_data)
{
    auto *association = static_cast<asf_association *>(asf_zalloc(0, sizeof(asf_association)));
    if (!association) {
        set_error(context, ASF_E_MEMORY, NT_ENOMEM);
        return nullptr;
    }
    association->front_magic = ASF_FRONT_MAGIC;
    association->back_magic = ASF_BACK_MAGIC;
    association->kind = kind;
    association->user_data = user_data;
    association->control = &association->control_record;
    association->control_size = sizeof(asf_assoc_control);
    if (asf_lock_create(&association->lock, "asf_assoc") != 0) {
        asf_free(0, association);
        set_error(context, ASF_E_MEMORY, NT_ENOMEM);
        return nullptr;
    }
    set_error(context, 0, 0);
    return association;
}

void asf_assoc_destroy(asf_association *association)
{
    if (!asf_assoc_valid_front(association))
        return;
    if (association->lock)
        asf_lock_destroy(association->lock);
    association->front_magic = association->back_magic = 0;
    asf_free(0, association);
}

int asf_assoc_attach_request(asf_call_context *context, int reuse, const char *server_kind,
                             const char *protocol_name)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association)) {
        set_error(context, ASF_E_ASSOCIATION, 0);
        return -1;
    }
    char kind[8] = {}, protocol[8] = {};
    // The names are 8-byte fields, not necessarily terminated.
    if (server_kind)
        memcpy(kind, server_kind, strnlen(server_kind, sizeof kind));
    if (protocol_name)
        memcpy(protocol, protocol_name, strnlen(protocol_name, sizeof protocol));

    if (association->request) {
        if (!reuse) {
            set_error(context, -1, 0);
            return -1;
        }
        if (!memcmp(kind, association->server_kind, 8) &&
            !memcmp(protocol, association->protocol_name, 8))
            return 0;
        if (asf_assoc_detach_request(association) != 0) {
            set_error(context, ASF_E_ASSOCIATION, 0);
            return -1;
        }
    }
    auto *block = static_cast<uint8_t *>(asf_zalloc(1, ASF_REQUEST_SIZE + ASF_MUX_SESSION_SIZE));
    if (!block) {
        set_error(context, ASF_E_MEMORY, NT_ENOMEM);
        return -1;
    }
    association->request = block;
    association->request_size = ASF_REQUEST_SIZE;
    association->mux_session = block + ASF_REQUEST_SIZE;
    association->mux_size = ASF_MUX_SESSION_SIZE;
    association->driver_state = nullptr;
    association->driver_state_size = 0;
    memset(association->slots, 0, sizeof association->slots);
    memcpy(association->server_kind, kind, 8);
    memcpy(association->protocol_name, protocol, 8);
    association->header_room = ASF_HEADER_ROOM;
    association->state = ASF_STATE_REQUEST;
    return 0;
}

int asf_assoc_detach_request(asf_association *association)
{
    if (!asf_assoc_valid_back(association))
        return -1;
    int result = 0;
    if (association->state == ASF_STATE_REQUEST)
        result = asf_free(1, association->request);
    memset(association->server_kind, 0, sizeof association->server_kind);
    memset(association->protocol_name, 0, sizeof association->protocol_name);
    association->request = association->mux_session = nullptr;
    association->request_size = association->mux_size = 0;
    association->state = 0;
    return result;
}

int asf_assoc_alloc_driver_state(asf_call_context *context)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association)) {
        set_error(context, ASF_E_ASSOCIATION, 0);
        return -1;
    }
    auto *state = static_cast<asf_driver_state *>(asf_zalloc(1, sizeof(asf_driver_state)));
    if (!state) {
        set_error(context, ASF_E_MEMORY, NT_ENOMEM);
        return -1;
    }
    association->driver_state = state;
    association->driver_state_size = sizeof(asf_driver_state);
    return 0;
}

int asf_assoc_free_driver_state(asf_association *association)
{
    if (!asf_assoc_valid_back(association) || !association->driver_state)
        return -1;
    const int result = asf_free(1, association->driver_state);
    association->driver_state = nullptr;
    association->driver_state_size = 0;
    association->connection = nullptr;
    association->ops = nullptr;
    return result;
}

int asf_assoc_share_driver_state(asf_association *from, asf_association *to)
{
    if (!asf_assoc_valid_back(from) || !asf_assoc_valid_back(to) || !from->driver_state)
        return -1;
    to->driver_state = from->driver_state;
    to->driver_state_size = from->driver_state_size;
    return 0;
}

int asf_assoc_put_buffer(asf_association *association, uint32_t flags, asf_buffer *buffer)
{
    const int slot = slot_index(flags);
    // The send slot's buffer stays in its slot while the caller fills and sends it: coming back
    // after the send it is reset all the same, else the next fill would find no room.
    if (!asf_assoc_valid_back(association) || slot < 0 || !buffer ||
        (association->slots[slot] && association->slots[slot] != buffer))
        return -1;
    if (flags & ASF_SLOT_SEND) {
        buffer->data = buffer->base + buffer->offset;
        buffer->length = buffer->size - buffer->offset;
    }
    association->slots[slot] = buffer;
    return 0;
}

int asf_assoc_take_buffer(asf_association *association, uint32_t flags, asf_buffer **out)
{
    const int slot = slot_index(flags);
    if (!asf_assoc_valid_back(association) || slot < 0 || !association->slots[slot])
        return -1;
    *out = association->slots[slot];
    if (!(flags & ASF_SLOT_PEEK))
        association->slots[slot] = nullptr;
    return 0;
}

int32_t asf_assoc_info(const asf_association *association, void **user_data)
{
    if (!asf_assoc_valid_front(association))
        return -1;
    if (user_data)
        *user_data = association->user_data;
    return association->kind;
}

int32_t asf_assoc_inherit_size(const asf_association *association)
{
    return asf_assoc_valid_front(association) ? 2056 : -1;
}

int asf_list_link(asf_association *association, asf_association **previous_head, thr_mutex lock,
                  asf_association **head, int32_t *count)
{
    if (!asf_assoc_valid_front(association) || !head)
        return -1;
    asf_lock(lock);
    asf_association *old = *head;
    if (old && (!asf_assoc_valid_front(old) || bad_pointer(old->control))) {
        asf_unlock(lock);
        return -1;
    }
    if (old)
        old->control->previous = association;
    association->control->next = old;
    association->control->previous = nullptr;
    *head = association;
    if (previous_head)
        *previous_head = old;
    if (count)
        ++*count;
    asf_unlock(lock);
    return 0;
}

int asf_list_move(thr_mutex lock, asf_association **head, asf_association *association,
                  int32_t *count)
{
    if (!asf_assoc_valid_front(association))
        return -1;
    asf_assoc_control *control = association->control;
    asf_lock(lock);
    if (!control->previous && !head) {
        asf_unlock(lock);
        return -1;
    }
    if (control->previous)
        control->previous->control->next = control->next;
    else
        *head = control->next;
    if (control->next)
        control->next->control->previous = control->previous;
    control->previous = control->next = nullptr;
    if (count)
        --*count;
    asf_unlock(lock);

    // The children of a server association live on as clients. They move under the global
    // lock only, after the list lock above is released.
    if (association->kind == ASF_KIND_SERVER && control->first_child && asf_global) {
        asf_lock(association->lock);
        asf_association *first = control->first_child;
        int32_t children = control->child_count;
        control->first_child = nullptr;
        control->child_count = 0;
        asf_unlock(association->lock);

        asf_lock(asf_global->lock);
        asf_association *last = first;
        while (last->control->next)
            last = last->control->next;
        for (asf_association *child = first; child; child = child->control->next)
            child->control->parent = nullptr;
        last->control->next = asf_global->clients;
        if (asf_global->clients)
            asf_global->clients->control->previous = last;
        asf_global->clients = first;
        asf_global->client_count += children;
        asf_unlock(asf_global->lock);
    }
    return 0;
}

int asf_global_setup(const asf_init_params *params, asf_call_context *context)
{
    asf_global_block *global = asf_global;
    if (!global) {
        set_error(context, ASF_E_LOCK, 0);
        return -1;
    }
    asf_protocol_entry *entries = nullptr;
    if (params->protocol_count > 0) {
        entries = static_cast<asf_protocol_entry *>(
            asf_zalloc(0, size_t(params->protocol_count) * sizeof(asf_protocol_entry)));
        if (!entries) {
            set_error(context, ASF_E_MEMORY, NT_ENOMEM);
            return -1;
        }
        memcpy(entries, params->protocols, size_t(params->protocol_count) * sizeof *entries);
    }
    global->clients = global->listeners = global->servers = nullptr;
    global->client_count = global->server_count = global->listener_count = 0;
    global->init_flags = params->flags;
    memcpy(global->settings_a, params->settings_a, sizeof global->settings_a);
    memcpy(global->settings_b, params->settings_b, sizeof global->settings_b);
    memcpy(global->settings_c, params->settings_c, sizeof global->settings_c);
    global->cleared_word = 0;
    global->attributes[0] = global->attributes[1] = params->attribute;
    global->protocol_count = entries ? params->protocol_count : 0;
    global->protocols = entries;
    return 0;
}

int asf_global_free(asf_call_context *context)
{
    asf_global_block *global = asf_global;
    if (!global) {
        set_error(context, ASF_E_MEMORY, 0);
        return -1;
    }
    global->terminated = 1;
    if (global->lock)
        asf_lock_destroy(global->lock);
    int failed = global->protocols && asf_free(0, global->protocols) != 0;
    failed |= asf_free(0, global) != 0;
    asf_global = nullptr;
    if (failed) {
        set_error(context, ASF_E_MEMORY, 0);
        return -1;
    }
    return 0;
}

char *asf_strdup(int pool, const char *text)
{
    if (!text)
        return nullptr;
    const size_t size = strlen(text) + 1;
    auto *copy = static_cast<char *>(asf_zalloc(pool, size));
    if (copy)
        memcpy(copy, text, size);
    return copy;
}

asf_marshal_buffer *asf_buf_create(uint32_t flags, int32_t pool, void *base, int32_t size)
{
    if (!(flags & 1) && reinterpret_cast<uintptr_t>(base) % 4 != 0)
        return nullptr;
    if (size < 0 || (!base && size > 0))
        return nullptr;
    auto *buffer = static_cast<asf_marshal_buffer *>(asf_zalloc(pool, sizeof(asf_marshal_buffer)));
    if (buffer)
        *buffer = {flags, pool, static_cast<uint8_t *>(base), size, 0};
    return buffer;
}

void asf_buf_free(asf_marshal_buffer *buffer)
{
    if (buffer)
        asf_free(buffer->pool, buffer);
}

void *asf_buf_reserve(asf_marshal_buffer *buffer, int32_t n, int32_t *offset)
{
    if (!buffer || n <= 0 || buffer->size - buffer->position < n) {
        if (offset)
            *offset = -1;
        tls_block.nt_errno = NT_ENOMEM;
        return nullptr;
    }
    const int32_t at = buffer->position;
    buffer->position += n;
    if (!(buffer->flags & 1)) {
        buffer->position = (buffer->position + 3) & ~3;
        if (buffer->position > buffer->size)
            buffer->position = buffer->size;
    }
    if (offset)
        *offset = at;
    return buffer->base + at;
}
