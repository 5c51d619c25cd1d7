// The tagged attribute list that follows the fixed part of a binary request: the peer address
// record, the environment list and the process identity, each as an item {u16 tag, contents}, so
// that a reader skips what it does not know. The end tag 127 belongs to the caller: the writer does
// not append it and the reader stops in front of it.
#include "asf/asf.h"
#include "asf/connreq_wire.h"

#include <initializer_list>

using connreq::fail;
using connreq::Reader;
using connreq::Writer;

namespace
{

enum : uint16_t {
    TAG_TRIPLES = 102,
    TAG_TEXTS = 103,
    TAG_SERVER = 104,
    TAG_OPAQUE = 105,
    TAG_ENV = 106,
    TAG_IDENTITY = 107,
    TAG_IDS = 116,
    TAG_END = 127,
};

void write_address(Writer &out, const asf_conninfo_addr &address)
{
    switch (address.type) {
    case ASF_ADDR_OPAQUE: {
        const asf_addr_opaque_part *part = address.opaque;
        const int32_t length = part ? part->length : 0;
        if (length < 0 || length > 0xffff) {
            out.ok = false;
            return;
        }
        out.u16(TAG_OPAQUE);
        out.u16(uint32_t(length));
        out.bytes(part ? part->data : nullptr, size_t(length));
        return;
    }
    case ASF_ADDR_SERVER: {
        static const asf_addr_server_part none{};
        const asf_addr_server_part &part = address.server ? *address.server : none;
        out.u16(TAG_SERVER);
        out.u16(uint32_t(part.request_type));
        out.u32(part.flags);
        for (const char *text : part.texts)
            out.text(text);
        return;
    }
    default: { // ASF_ADDR_CLIENT
        static const asf_addr_client_part none{};
        const asf_addr_client_part &part = address.client ? *address.client : none;
        const int32_t count = part.count < 0 ? 0 : part.count;
        if (part.kind == 2) {
            if (count > 0xffff || (count > 0 && !part.triples)) {
                out.ok = false;
                return;
            }
            out.u16(TAG_TRIPLES);
            out.bytes(part.raw, sizeof part.raw);
            out.u16(part.value);
            out.u16(part.error);
            out.u16(part.second_error);
            out.u16(uint32_t(count));
            for (int32_t i = 0; i < count && out.ok; ++i) {
                const asf_addr_triple &triple = part.triples[i];
                const int32_t length = triple.data ? triple.length : 0;
                if (length < 0 || length > 0xffff) {
                    out.ok = false;
                    return;
                }
                out.u16(uint32_t(triple.value));
                out.u16(uint32_t(length));
                out.bytes(triple.data, size_t(length));
            }
            return;
        }
        const int32_t written = count > CONNREQ_MAX_TEXTS ? CONNREQ_MAX_TEXTS : count;
        out.u16(TAG_TEXTS);
        out.u16(uint32_t(part.texts ? written : 0));
        for (int32_t i = 0; part.texts && i < written; ++i)
            out.text(part.texts[i]);
        return;
    }
    }
}

int write_list(asf_call_context *context, uint8_t **position, int32_t *count, int32_t limit,
               asf_conninfo_addr *const *address, asf_env_list *const *env_list,
               const asf_process_identity *identity)
{
    Writer out{*position, limit - *count};
    const asf_conninfo_addr *record = address ? *address : nullptr;
    if (record) {
        if (record->type != ASF_ADDR_OPAQUE && record->type != ASF_ADDR_SERVER && record->type != ASF_ADDR_CLIENT) {
            connreq::set_code(context, ASF_E_PARAMETER);
            return -1;
        }
        write_address(out, *record);
    }
    const asf_env_list *env = env_list ? *env_list : nullptr;
    if (out.ok && env && env->count > 0) {
        if (env->count > 0xffff || !env->names || !env->values)
            return fail(context);
        out.u16(TAG_ENV);
        out.u16(uint32_t(env->count));
        for (int32_t i = 0; i < env->count && out.ok; ++i) {
            out.text(env->names[i]);
            out.text(env->values[i]);
        }
    }
    if (out.ok && identity) {
        out.u16(TAG_IDENTITY);
        out.u32(identity->first_word);
        out.u32(identity->thread_id);
        out.u32(identity->third_word);
        out.text(identity->host_name);
        out.text(identity->computer_name);
        out.text(identity->current_dir);
        out.u16(TAG_IDS);
        out.u16(8);
        out.u32(uint32_t(identity->uid));
        out.u32(uint32_t(identity->gid));
    }
    if (!out.ok)
        return fail(context);
    *count += int32_t(out.at - *position);
    *position = out.at;
    return 0;
}

asf_conninfo_addr *new_address(int16_t type, size_t part_size)
{
    auto *address = static_cast<asf_conninfo_addr *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_conninfo_addr)));
    if (!address)
        return nullptr;
    address->type = type;
    address->part = asf_zalloc(ASF_CODEC_POOL, part_size);
    if (!address->part) {
        asf_free(ASF_CODEC_POOL, address);
        return nullptr;
    }
    return address;
}

// Reads the contents of an address item into a new record; null when it fails (in.ok tells).
asf_conninfo_addr *read_address(Reader &in, uint16_t tag)
{
    asf_conninfo_addr *address = nullptr;
    switch (tag) {
    case TAG_TRIPLES: {
        if (!(address = new_address(ASF_ADDR_CLIENT, sizeof(asf_addr_client_part))))
            break;
        asf_addr_client_part *part = address->client;
        part->kind = 2;
        in.bytes(part->raw, sizeof part->raw);
        part->value = in.u16();
        part->error = in.u16();
        part->second_error = in.u16();
        const uint16_t n = in.u16();
        // Each triple takes at least 4 bytes: a count beyond the data is refused before allocating.
        if (!in.ok || n > in.left / 4) {
            in.ok = false;
            break;
        }
        if (n) {
            part->triples = static_cast<asf_addr_triple *>(asf_zalloc(ASF_CODEC_POOL, n * sizeof(asf_addr_triple)));
            if (!part->triples) {
                in.ok = false;
                in.no_memory = true;
                break;
            }
        }
        for (uint16_t i = 0; i < n && in.ok; ++i) {
            asf_addr_triple &triple = part->triples[i];
            triple.value = in.u16();
            const uint16_t length = in.u16();
            if (in.ok && length) {
                triple.data = in.copy(length);
                triple.length = in.ok ? length : 0;
            }
            part->count = i + 1;
        }
        break;
    }
    case TAG_TEXTS: {
        const uint16_t n = in.u16();
        if (!in.ok || n > CONNREQ_MAX_TEXTS || n > in.left / 2) {
            in.ok = false;
            break;
        }
        if (!(address = new_address(ASF_ADDR_CLIENT, sizeof(asf_addr_client_part))))
            break;
        asf_addr_client_part *part = address->client;
        part->kind = 1;
        if (n) {
            part->texts = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, n * sizeof(char *)));
            if (!part->texts) {
                in.ok = false;
                in.no_memory = true;
                break;
            }
            part->count = n;
        }
        for (uint16_t i = 0; i < n && in.ok; ++i)
            part->texts[i] = in.text();
        break;
    }
    case TAG_SERVER: {
        if (!(address = new_address(ASF_ADDR_SERVER, sizeof(asf_addr_server_part))))
            break;
        asf_addr_server_part *part = address->server;
        part->request_type = in.u16();
        part->flags = in.u32();
        for (char *&text : part->texts)
            if (in.ok)
                text = in.text();
        break;
    }
    default: { // TAG_OPAQUE
        if (!(address = new_address(ASF_ADDR_OPAQUE, sizeof(asf_addr_opaque_part))))
            break;
        const uint16_t length = in.u16();
        address->opaque->data = in.copy(length);
        address->opaque->length = in.ok ? length : 0;
        break;
    }
    }
    if (!address) {
        if (in.ok)
            in.no_memory = true;
        in.ok = false;
        return nullptr;
    }
    return address; // the caller frees it when the reader failed
}

asf_env_list *read_env(Reader &in)
{
    const uint16_t n = in.u16();
    if (!in.ok || n > in.left / 4) {
        in.ok = false;
        return nullptr;
    }
    auto *list = static_cast<asf_env_list *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_env_list)));
    if (!list) {
        in.ok = false;
        in.no_memory = true;
        return nullptr;
    }
    if (n) {
        list->names = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, n * sizeof(char *)));
        list->values = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, n * sizeof(char *)));
        list->count = n;
        if (!list->names || !list->values) {
            list->count = 0;
            in.ok = false;
            in.no_memory = true;
            return list;
        }
    }
    for (uint16_t i = 0; i < n && in.ok; ++i) {
        list->names[i] = in.text();
        if (in.ok)
            list->values[i] = in.text();
    }
    return list;
}

int read_list(asf_call_context *context, uint8_t **position, int32_t *count, asf_conninfo_addr **address,
              asf_env_list **env_list, asf_process_identity *identity)
{
    asf_conninfo_addr *read_address_record = nullptr;
    asf_env_list *read_env_record = nullptr;
    Reader in{*position, *count};
    while (in.ok && in.left > 0) {
        if (in.left >= 2 && in.peek16() == TAG_END)
            break;
        const uint16_t tag = in.u16();
        if (!in.ok)
            break;
        switch (tag) {
        case TAG_TRIPLES:
        case TAG_TEXTS:
        case TAG_SERVER:
        case TAG_OPAQUE:
            if (read_address_record) {
                in.ok = false;
                break;
            }
            read_address_record = read_address(in, tag);
            break;
        case TAG_ENV:
            if (read_env_record) {
                in.ok = false;
                break;
            }
            read_env_record = read_env(in);
            break;
        case TAG_IDENTITY:
            identity->first_word = in.u32();
            identity->thread_id = in.u32();
            identity->third_word = in.u32();
            // A repeated item replaces the texts of the first.
            for (char **text : {&identity->host_name, &identity->computer_name, &identity->current_dir}) {
                asf_free(ASF_CODEC_POOL, *text);
                *text = in.ok ? in.text() : nullptr;
            }
            break;
        case TAG_IDS: {
            const uint16_t length = in.u16();
            if (!in.ok || length < 8 || length > in.left) {
                in.ok = false;
                break;
            }
            identity->uid = int32_t(in.u32());
            identity->gid = int32_t(in.u32());
            in.skip(length - 8);
            break;
        }
        default:
            in.skip(in.u16());
        }
    }
    if (!in.ok) {
        asf_free_conninfo_addr(ASF_CODEC_POOL, read_address_record);
        asf_free_env_list(ASF_CODEC_POOL, read_env_record);
        asf_free_identity(ASF_CODEC_POOL, identity);
        connreq_identity_defaults(identity);
        return fail(context, in.code());
    }
    if (address)
        *address = read_address_record;
    else
        asf_free_conninfo_addr(ASF_CODEC_POOL, read_address_record);
    if (env_list)
        *env_list = read_env_record;
    else
        asf_free_env_list(ASF_CODEC_POOL, read_env_record);
    *position = const_cast<uint8_t *>(in.at);
    *count = in.left;
    return 0;
}

} // namespace

void connreq_identity_defaults(asf_process_identity *identity)
{
    *identity = {};
    identity->thread_id = 0xffffffff;
    identity->third_word = 0xffffffff;
    identity->uid = -1;
    identity->gid = -1;
}

int connreq_attr_list_codec(asf_call_context *context, int direction, uint8_t **position, int32_t *count,
                            int32_t limit, asf_conninfo_addr **address, asf_env_list **env_list,
                            asf_process_identity *identity)
{
    connreq::set_code(context, 0);
    if (!position || !count || !*position)
        return fail(context, ASF_E_PARAMETER);
    if (direction == CONNREQ_WRITE)
        return write_list(context, position, count, limit, address, env_list, identity);
    if (address)
        *address = nullptr;
    if (env_list)
        *env_list = nullptr;
    if (!identity)
        return fail(context, ASF_E_RECORDS);
    connreq_identity_defaults(identity);
    return read_list(context, position, count, address, env_list, identity);
}
