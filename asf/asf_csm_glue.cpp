// The association's glue to its support-module stack: the link record's send and receive state
// machines over the runtime's encode and decode, the transport callbacks, and the configuration.
//
// A send that the transport cuts short keeps the encoded output and waits for the same buffer to
// come again; any other buffer then would reorder the stream, so it breaks the link. Module texts
// are copied bounded, whether or not the module terminated them.
#include "asf/asf_csm.h"

#include "asf/asf.h"
#include "asf/mux.h"

#include "clientrt/environment.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// The transport under the modules is the multiplexer's: the driver dispatch on Windows, the
// tests' stand-in natively.
int transport_send(asf_call_context *context, asf_buffer *buffer)
{
    return sl_mux_drv.send ? sl_mux_drv.send(context, buffer) : -1;
}

int transport_recv(asf_call_context *context, asf_buffer **buffer)
{
    return sl_mux_drv.recv ? sl_mux_drv.recv(context, buffer) : -1;
}

} // namespace

asf_csm_transport asf_csm_net = {transport_send, transport_recv};

namespace
{

int fail(asf_call_context *context, int32_t code, int32_t second = 0)
{
    context->code = code;
    context->second_code = second;
    return -1;
}

asf_csm_link *link_of(asf_call_context *context)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association))
        return nullptr;
    asf_csm_link *link = association->csm;
    if (link)
        link->transport.context = context;
    return link;
}

csm_list *config()
{
    return asf_global ? static_cast<csm_list *>(asf_global->csm_config) : nullptr;
}

void release_output(asf_csm_link *link, csm_buffer **output, int32_t direction)
{
    if (*output && link->runtime) {
        csm_error ignored{};
        csm_take_output(link->runtime, *output, direction, &ignored);
    }
    *output = nullptr;
}

// A read buffer still out goes back to the receive slot.
void return_input(asf_csm_link *link)
{
    if (link->transport.input_held & 1)
        asf_csm_release_cb(&link->transport, &link->transport.input);
    link->kept_input = nullptr;
}

void free_link(asf_association *association)
{
    asf_csm_link *link = association->csm;
    if (!link)
        return;
    return_input(link);
    asf_free(1, link);
    association->csm = nullptr;
}

int begin(asf_call_context *context, const asf_csm_parts *parts, const char *spec, int32_t flag,
          bool client)
{
    asf_association *association = context->current;
    if (!asf_assoc_valid_back(association))
        return fail(context, ASF_E_ASSOCIATION);
    if (!parts || (client ? !parts->user : !parts->conninfo_text))
        return fail(context, ASF_E_PARAMETER);
    if (!spec || !*spec)
        return fail(context, ASF_E_CSM_NO_SPEC);
    if (association->csm)
        return fail(context, ASF_E_CSM_EXISTS);
    if (!config() && asf_csm_load_once(context) != 0)
        return context->code ? -1 : fail(context, CSM_ERR_NO_CONFIG);
    // On a multiplexed connection the module reads the raw bytes through the receive slot.
    if (sl_mux_csm_attach(context) != 0)
        return -1;
    auto *link = static_cast<asf_csm_link *>(asf_zalloc(1, sizeof(asf_csm_link)));
    if (!link)
        return fail(context, ASF_E_MEMORY, 12);
    asf_csm_callback_block &transport = link->transport;
    transport.context = context;
    transport.callbacks = {&transport, asf_csm_release_cb, asf_csm_read_cb, asf_csm_write_cb};
    if (parts->user) {
        link->user.type = parts->user->type;
        if (parts->user->user)
            strncpy(link->user.name, parts->user->user, sizeof link->user.name - 1);
        link->user.password = client ? parts->user->password : nullptr;
    }
    const asf_server_entry *entry = parts->entry;
    link->connection = {&link->user,
                        &asf_global->identity,
                        parts->service,
                        parts->conninfo_text,
                        parts->peer,
                        entry ? entry->server_name : nullptr,
                        entry ? entry->address.text : nullptr,
                        entry};
    link->state = ASF_CSM_BEGINNING;
    association->csm = link;
    csm_error error{};
    uint32_t flags = 0;
    const int result =
        client ? csm_client_begin(&transport.callbacks, config(), &link->runtime, &link->connection, spec,
                                  flag, &flags, &error)
               : csm_server_begin(&transport.callbacks, config(), &link->runtime, &link->connection, spec,
                                  &flags, &error);
    if (result != 0) {
        asf_csm_copy_error(context, &error);
        free_link(association);
        return -1;
    }
    link->flags = flags;
    if (error.kind == CSM_CLASS_MORE_OUTPUT)
        link->record_flags |= 1;
    link->state = ASF_CSM_IDLE;
    context->code = 0;
    context->second_code = 0;
    return 0;
}

} // namespace

int asf_csm_copy_error(asf_call_context *context, const csm_error *error)
{
    context->code = error->code;
    context->second_code = error->second;
    const size_t length = strnlen(error->text, CSM_TEXT_SIZE - 1);
    memcpy(context->text, error->text, length);
    context->text[length] = 0;
    return -1;
}

// ---- configuration

int asf_csm_config_path(asf_call_context *context)
{
    std::string path;
    if (const char *named = getenv("DELVANTACONCSMCFG"); named && *named) {
        path = named;
    } else {
        const char *product = env_get("DUDODAZAVUD");
        if (!product)
            return -1;
        path = std::string(product) + "/etc/concsm.cfg";
    }
    csm_list *list = nullptr;
    csm_error error{};
    if (csm_read_config(&list, path.c_str(), &error) != 0)
        return asf_csm_copy_error(context, &error);
    asf_global->csm_config = list;
    return 0;
}

int asf_csm_load_once(asf_call_context *context)
{
    if (!asf_global)
        return fail(context, ASF_E_LOCK);
    if (asf_lock(asf_global->lock) != 0)
        return fail(context, ASF_E_LOCK);
    const int result = asf_global->csm_config ? 0 : asf_csm_config_path(context);
    asf_unlock(asf_global->lock);
    return result;
}

int asf_csm_unload(asf_call_context *context)
{
    csm_list *list = config();
    if (!list)
        return 0;
    asf_global->csm_config = nullptr;
    csm_error error{};
    if (csm_config_free(list, &error) != 0) {
        if (context)
            asf_csm_copy_error(context, &error);
        return -1;
    }
    return 0;
}

bool asf_csm_configured()
{
    return config() != nullptr;
}

bool asf_csm_active(const asf_association *association)
{
    return asf_assoc_valid_back(association) && association->csm;
}

bool asf_entry_has_csm(const asf_server_entry *entry)
{
    return entry && entry->options.csm && *entry->options.csm;
}

bool asf_csm_flag_bit0(const asf_association *association)
{
    return asf_csm_active(association) && (association->csm->flags & CSM_FLAG_OUT);
}

bool asf_csm_flag_bit1(const asf_association *association)
{
    return asf_csm_active(association) && (association->csm->flags & CSM_FLAG_IN);
}

int asf_csm_put_buffer(asf_call_context *context, asf_buffer *buffer)
{
    asf_association *association = context->current;
    if (asf_assoc_valid_back(association) && association->slots[0] == buffer && buffer) {
        // Sent from where it lies: made whole again for the next fill.
        buffer->data = buffer->base + buffer->offset;
        buffer->length = buffer->size - buffer->offset;
        return 0;
    }
    return asf_assoc_put_buffer(association, ASF_SLOT_SEND, buffer);
}

bool asf_csm_mark_checked(const asf_association *association, asf_lookup_identity *claimed)
{
    claimed->words[0] &= ~1;
    if (!asf_csm_active(association) || !claimed->user)
        return false;
    const csm_user &user = association->csm->user;
    if (!user.checked)
        return false;
    // A module that names the user must name the one claimed; names compare without case.
    const char *a = user.name, *b = claimed->user;
    if (*a) {
        for (; *a && *b; ++a, ++b)
            if ((*a >= 'A' && *a <= 'Z' ? *a + 32 : *a) != (*b >= 'A' && *b <= 'Z' ? *b + 32 : *b))
                return false;
        if (*a != *b)
            return false;
    }
    claimed->words[0] |= 1;
    return true;
}

bool asf_csm_awaits_buffer(const asf_association *association)
{
    return asf_csm_active(association) && (association->csm->state == ASF_CSM_AGAIN_ENCODE ||
                                           association->csm->state == ASF_CSM_AGAIN_WRITE);
}

int asf_csm_recv_into(asf_call_context *context, asf_buffer *into)
{
    asf_csm_link *link = link_of(context);
    if (!link)
        return fail(context, ASF_E_CSM_NONE);
    if (!into || !into->base || into->size <= 0)
        return fail(context, ASF_E_PARAMETER);
    // What a decode gave beyond the buffer's room waits in the record handed out.
    asf_buffer &left = link->caller_buffer;
    while (left.length <= 0 || !left.data) {
        asf_buffer *out = nullptr;
        if (asf_csm_recv(context, &out) != 0)
            return -1;
    }
    const int32_t n = left.length < into->size ? left.length : into->size;
    memcpy(into->base, left.data, size_t(n));
    into->data = into->base;
    into->length = n;
    left.data += n;
    left.length -= n;
    return 0;
}

// ---- connection

int asf_csm_connect(asf_call_context *context, const asf_csm_parts *parts, const char *spec, int32_t flag)
{
    return begin(context, parts, spec, flag, true);
}

int asf_csm_accept(asf_call_context *context, const asf_csm_parts *parts, const char *spec)
{
    return begin(context, parts, spec, 0, false);
}

int asf_csm_close(asf_call_context *context)
{
    asf_csm_link *link = link_of(context);
    if (!link)
        return 0;
    if (!link->runtime) {
        free_link(context->current);
        return 0;
    }
    if (link->state != ASF_CSM_IDLE && link->state != ASF_CSM_PEER_ENDED) {
        link->state = ASF_CSM_BROKEN;
        return fail(context, ASF_E_CSM_STATE);
    }
    release_output(link, &link->last_output, CSM_DECODE);
    return_input(link);
    csm_error error{};
    if (csm_end(&link->runtime, &error) != 0) {
        link->state = ASF_CSM_BROKEN;
        return asf_csm_copy_error(context, &error);
    }
    free_link(context->current);
    return 0;
}

int asf_csm_abort(asf_call_context *context)
{
    asf_csm_link *link = link_of(context);
    if (!link)
        return 0;
    link->state = ASF_CSM_BROKEN;
    if (link->runtime) {
        csm_error error{};
        if (csm_abort(&link->runtime, ASF_CSM_ABORT_TEXT, &error) != 0)
            asf_csm_copy_error(context, &error);
    }
    free_link(context->current);
    return 0;
}

// ---- data

int asf_csm_send(asf_call_context *context, asf_buffer *buffer)
{
    asf_csm_link *link = link_of(context);
    if (!link)
        return fail(context, ASF_E_CSM_NONE);
    if (!buffer)
        return fail(context, ASF_E_PARAMETER);
    for (;;) {
        switch (link->state) {
        case ASF_CSM_IDLE:
            link->send_base = buffer->base;
            link->send_size = buffer->size;
            link->send_input = {buffer->data, buffer->length};
            link->sub_state = ASF_CSM_SUB_NONE;
            link->state = ASF_CSM_ENCODING;
            break;
        case ASF_CSM_ENCODING: {
            csm_error error{};
            csm_buffer *output = nullptr;
            if (csm_encode(link->runtime, &link->send_input, &output, &error) != 0) {
                asf_csm_copy_error(context, &error);
                if (error.code == CSM_ERR_WOULD_BLOCK && link->transport.mode == ASF_CSM_MODE_PARTIAL) {
                    link->state = ASF_CSM_AGAIN_ENCODE;
                    return fail(context, NET_STATUS_WOULD_BLOCK, error.code);
                }
                link->state = ASF_CSM_IDLE;
                return -1;
            }
            if (error.kind != CSM_CLASS_DONE && error.kind != CSM_CLASS_MORE_OUTPUT) {
                link->state = ASF_CSM_BROKEN;
                return fail(context, ASF_E_CSM_CLASS, error.kind);
            }
            link->sub_state = error.kind == CSM_CLASS_MORE_OUTPUT ? ASF_CSM_SUB_OUTPUT : ASF_CSM_SUB_NONE;
            link->pending = output;
            link->state = ASF_CSM_WRITING;
            break;
        }
        case ASF_CSM_WRITING: {
            const int written = link->pending ? asf_csm_write_cb(&link->transport, link->pending) : 0;
            if (written < 0 || link->transport.mode == ASF_CSM_MODE_FAILED) {
                // Part of a unit already went out: the stream cannot be mended.
                link->state = link->sub_state == ASF_CSM_SUB_OUTPUT ? ASF_CSM_BROKEN : ASF_CSM_IDLE;
                release_output(link, &link->pending, CSM_ENCODE);
                return -1;
            }
            if (link->pending && link->transport.mode == ASF_CSM_MODE_PARTIAL) {
                link->state = ASF_CSM_AGAIN_WRITE;
                return fail(context, NET_STATUS_WOULD_BLOCK, 0);
            }
            release_output(link, &link->pending, CSM_ENCODE);
            if (link->sub_state == ASF_CSM_SUB_OUTPUT) {
                link->state = ASF_CSM_ENCODING;
                break;
            }
            link->state = ASF_CSM_IDLE;
            context->code = 0;
            context->second_code = 0;
            return 0;
        }
        case ASF_CSM_AGAIN_ENCODE:
        case ASF_CSM_AGAIN_WRITE:
            if (buffer->base != link->send_base || buffer->size != link->send_size) {
                release_output(link, &link->pending, CSM_ENCODE);
                link->state = ASF_CSM_BROKEN;
                return fail(context, ASF_E_CSM_OTHER_BUFFER);
            }
            link->state = link->state == ASF_CSM_AGAIN_ENCODE ? ASF_CSM_ENCODING : ASF_CSM_WRITING;
            break;
        default:
            return fail(context, ASF_E_CSM_STATE);
        }
    }
}

int asf_csm_recv(asf_call_context *context, asf_buffer **out)
{
    asf_csm_link *link = link_of(context);
    if (!link)
        return fail(context, ASF_E_CSM_NONE);
    if (!out)
        return fail(context, ASF_E_PARAMETER);
    for (;;) {
        switch (link->state) {
        case ASF_CSM_IDLE:
            if (link->record_flags & 1) {
                link->record_flags &= ~1u;
                link->state = ASF_CSM_DECODING;
                break;
            }
            release_output(link, &link->last_output, CSM_DECODE);
            link->state = ASF_CSM_READING;
            break;
        case ASF_CSM_READING: {
            csm_buffer *input = nullptr;
            if (asf_csm_read_cb(&link->transport, &input) < 0) {
                link->state = ASF_CSM_IDLE;
                return -1;
            }
            link->kept_input = input;
            link->state = ASF_CSM_DECODING;
            break;
        }
        case ASF_CSM_DECODING: {
            release_output(link, &link->last_output, CSM_DECODE);
            csm_error error{};
            csm_buffer *output = nullptr;
            if (csm_decode(link->runtime, link->kept_input, &output, &error) != 0) {
                asf_csm_copy_error(context, &error);
                return_input(link);
                link->state = error.code == CSM_ERR_PEER_ENDED ? ASF_CSM_PEER_ENDED : ASF_CSM_IDLE;
                return -1;
            }
            switch (error.kind) {
            case CSM_CLASS_DONE:
            case CSM_CLASS_MORE_OUTPUT:
                link->last_output = output;
                link->caller_buffer = {};
                link->caller_buffer.data = static_cast<uint8_t *>(output ? output->data : nullptr);
                link->caller_buffer.length = output ? output->size : 0;
                link->caller_buffer.flags = ASF_BUFFER_HANDED_OUT;
                link->caller_buffer.base = link->caller_buffer.data;
                link->caller_buffer.size = link->caller_buffer.length;
                *out = &link->caller_buffer;
                if (error.kind == CSM_CLASS_DONE) {
                    return_input(link);
                    link->sub_state = ASF_CSM_SUB_NONE;
                    link->state = ASF_CSM_IDLE;
                } else {
                    link->sub_state = ASF_CSM_SUB_OUTPUT;
                }
                context->code = 0;
                context->second_code = 0;
                return 0;
            case CSM_CLASS_NEED_INPUT:
                return_input(link);
                link->sub_state = ASF_CSM_SUB_INPUT;
                link->state = ASF_CSM_READING;
                break;
            default:
                link->state = ASF_CSM_BROKEN;
                return fail(context, ASF_E_CSM_CLASS, error.kind);
            }
            break;
        }
        default:
            link->state = ASF_CSM_BROKEN;
            return fail(context, ASF_E_CSM_STATE);
        }
    }
}

// ---- the runtime's callbacks

int CSM_CALL asf_csm_write_cb(void *self, const csm_buffer *output)
{
    auto *block = static_cast<asf_csm_callback_block *>(self);
    asf_call_context *context = block->context;
    if (!output || output->size <= 0)
        return 0;
    int32_t start = 0;
    if (block->mode == ASF_CSM_MODE_PARTIAL) {
        // Only the output whose write was cut short may continue; other data would overtake it.
        if (output->data != block->partial_data)
            return fail(context, ASF_E_CSM_OTHER_BUFFER);
        start = block->partial_offset;
    }
    if (!asf_csm_net.send) {
        block->mode = ASF_CSM_MODE_FAILED;
        return fail(context, ASF_E_ASSOCIATION);
    }
    asf_buffer piece{};
    piece.base = static_cast<uint8_t *>(output->data);
    piece.size = output->size;
    piece.data = piece.base + start;
    piece.length = output->size - start;
    piece.flags = ASF_BUFFER_CALLERS_OWN;
    if (asf_csm_net.send(context, &piece) == 0) {
        block->mode = ASF_CSM_MODE_DONE;
        block->partial_data = nullptr;
        return output->size;
    }
    if (context->code != NET_STATUS_WOULD_BLOCK) {
        block->mode = ASF_CSM_MODE_FAILED;
        return -1;
    }
    block->mode = ASF_CSM_MODE_PARTIAL;
    block->partial_data = output->data;
    block->partial_offset = int32_t(piece.data - piece.base);
    block->partial_length = piece.length;
    return block->partial_offset;
}

int CSM_CALL asf_csm_read_cb(void *self, csm_buffer **input)
{
    auto *block = static_cast<asf_csm_callback_block *>(self);
    asf_call_context *context = block->context;
    if (block->input_held & 1)
        return fail(context, ASF_E_CSM_READ_HELD);
    asf_buffer *received = nullptr;
    if (!asf_csm_net.recv)
        return fail(context, ASF_E_ASSOCIATION);
    if (asf_csm_net.recv(context, &received) != 0 || !received)
        return -1;
    block->held = received;
    block->input = {received->data, received->length};
    block->input_held |= 1;
    *input = &block->input;
    return received->length;
}

int CSM_CALL asf_csm_release_cb(void *self, csm_buffer *)
{
    auto *block = static_cast<asf_csm_callback_block *>(self);
    if (asf_buffer *held = block->held) {
        held->length = 0;
        asf_assoc_put_buffer(block->context->current, ASF_SLOT_RECV, held);
    }
    block->held = nullptr;
    block->input = {};
    block->input_held &= ~1u;
    return 1;
}
