// The binary body of a connection request or response (code 101, the service section 108 and the
// attribute list), and the reply of a peer below protocol level 60: a status reply (15 success,
// 13 error) or a list of texts.
#include "asf/asf.h"
#include "asf/connreq_wire.h"

using connreq::fail;
using connreq::Reader;
using connreq::Writer;

namespace
{

constexpr char FLOAT_FORMAT[] = "IEEEI";

void write_name_record(Writer &out, const asf_name_record &name)
{
    out.bytes(name.server_kind, sizeof name.server_kind);
    out.u32(uint32_t(name.protocol_level));
    out.bytes(name.protocol_name, sizeof name.protocol_name);
    out.u32(uint32_t(name.version));
}

void read_name_record(Reader &in, asf_name_record &name)
{
    in.bytes(name.server_kind, sizeof name.server_kind);
    name.protocol_level = int32_t(in.u32());
    in.bytes(name.protocol_name, sizeof name.protocol_name);
    name.version = int32_t(in.u32());
}

void set_format(asf_float_format *format, int32_t code)
{
    *format = {{16, 16, 16}, code, 0, 0};
}

asf_conninfo *new_service()
{
    return static_cast<asf_conninfo *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_conninfo)));
}

int write_body(asf_call_context *context, connreq_buffer *buffer, const uint32_t *request_word,
               const asf_conninfo *service, asf_conninfo_addr **address, asf_env_list **env_list,
               const asf_process_identity *identity)
{
    if (!service)
        return fail(context, ASF_E_RECORDS);
    Writer out{buffer->position, buffer->length};
    out.u16(CONNREQ_BODY);
    out.u32(request_word ? *request_word : 0);
    out.text(FLOAT_FORMAT);
    out.u16(CONNREQ_SERVICE_SECTION);
    out.fixed(service->service_name, sizeof service->service_name);
    for (const char *text : service->texts)
        out.text(text);
    for (const uint32_t word : service->words)
        out.u32(word);
    out.u16(uint32_t(service->identity.type));
    out.text(service->identity.type ? service->identity.user : nullptr);
    out.text(service->identity.type ? service->identity.password : nullptr);
    write_name_record(out, service->name);
    if (!out.ok)
        return fail(context);
    uint8_t *position = out.at;
    int32_t used = 0;
    if (connreq_attr_list_codec(context, CONNREQ_WRITE, &position, &used, out.left, address, env_list,
                                const_cast<asf_process_identity *>(identity)) != 0)
        return -1;
    const int32_t written = int32_t(position - buffer->position);
    buffer->position = position;
    buffer->length -= written;
    return 0;
}

int read_body(asf_call_context *context, connreq_buffer *buffer, uint32_t *request_word, asf_conninfo **service,
              asf_conninfo_addr **address, asf_env_list **env_list, asf_process_identity *identity,
              asf_float_format *format)
{
    if (service)
        *service = nullptr;
    if (!request_word || !identity || !format || !service)
        return fail(context, ASF_E_RECORDS);
    Reader in{buffer->position, buffer->length};
    if (in.u16() != CONNREQ_BODY || !in.ok)
        return fail(context);
    *request_word = in.u32();
    char *format_name = in.text();
    const bool format_ok = in.ok;
    set_format(format, !format_name ? 1 : strcmp(format_name, FLOAT_FORMAT) == 0 ? 0 : 16);
    asf_free(ASF_CODEC_POOL, format_name);
    if (!format_ok || in.u16() != CONNREQ_SERVICE_SECTION || !in.ok)
        return fail(context, in.code());
    asf_conninfo *record = new_service();
    if (!record)
        return fail(context, ASF_E_MEMORY);
    in.fixed(record->service_name, sizeof record->service_name);
    for (char *&text : record->texts)
        if (in.ok)
            text = in.text();
    for (uint32_t &word : record->words)
        word = in.u32();
    record->identity.type = int32_t(in.u16());
    if (in.ok)
        record->identity.user = in.text();
    if (in.ok)
        record->identity.password = in.text();
    read_name_record(in, record->name);
    if (!in.ok) {
        asf_free_conninfo_main(ASF_CODEC_POOL, record);
        return fail(context, in.code());
    }
    uint8_t *position = const_cast<uint8_t *>(in.at);
    int32_t left = in.left;
    if (connreq_attr_list_codec(context, CONNREQ_READ, &position, &left, 0, address, env_list, identity) != 0) {
        asf_free_conninfo_main(ASF_CODEC_POOL, record);
        return -1;
    }
    *service = record;
    buffer->position = position;
    buffer->length = left;
    return 0;
}

// ---- old replies

enum : uint16_t { OLD_SUCCESS = 15, OLD_ERROR = 13, OLD_END = 12, OLD_REFUSED = 56, OLD_LONG = 55 };
constexpr uint16_t EMPTY_TEXT = 0xffff;

int write_old_reply(asf_call_context *context, int server_kind, connreq_buffer *buffer,
                    const asf_conninfo_addr *address)
{
    if (!address || address->type != ASF_ADDR_CLIENT || !address->client)
        return fail(context, ASF_E_OLD_REPLY);
    const asf_addr_client_part &part = *address->client;
    Writer out{buffer->position, buffer->length};
    if (part.kind == 1) {
        const int32_t count = part.count > CONNREQ_MAX_TEXTS ? CONNREQ_MAX_TEXTS : part.count;
        for (int32_t i = 0; part.texts && i < count; ++i) {
            const char *text = part.texts[i];
            const size_t n = text ? strlen(text) : 0;
            if (n == 0) {
                out.u16(EMPTY_TEXT);
                continue;
            }
            if (n >= EMPTY_TEXT) {
                out.ok = false;
                break;
            }
            out.u16(uint32_t(n));
            out.bytes(text, n);
            if (n % 2)
                out.zeros(1);
        }
    } else if (part.error == 0) {
        if (server_kind != 6) {
            out.u16(OLD_SUCCESS);
            out.u16(part.value);
            out.zeros(12);
            out.u16(OLD_END);
        }
    } else {
        out.u16(OLD_ERROR);
        out.u16(part.error);
        out.u16(part.second_error);
        const asf_addr_triple *record = part.count > 0 && part.triples ? &part.triples[0] : nullptr;
        if (!record) {
            out.zeros(4);
        } else {
            // The text's length counts its zero byte; the text runs up to it.
            int32_t length = record->data ? record->length : 0;
            if (length < 1)
                length = 1;
            if (length > 0xfffe)
                out.ok = false;
            out.u16(uint32_t(record->value));
            out.u16(uint32_t(length));
            out.bytes(record->data, size_t(length - 1));
            out.zeros(1 + length % 2);
        }
        out.u16(OLD_END);
    }
    if (!out.ok)
        return fail(context);
    buffer->length -= int32_t(out.at - buffer->position);
    buffer->position = out.at;
    return 0;
}

uint16_t word_at(const uint8_t *data, int32_t offset)
{
    return uint16_t(data[offset] << 8 | data[offset + 1]);
}

// Texts until a length of 0, the end of the data, a length beyond the data, or 120 texts. FF FF
// is what the writer gives for an empty text: it reads as one and the list goes on.
int read_text_list(Reader &in, asf_addr_client_part *part)
{
    part->kind = 1;
    part->texts = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, CONNREQ_MAX_TEXTS * sizeof(char *)));
    if (!part->texts)
        return ASF_E_MEMORY;
    while (part->count < CONNREQ_MAX_TEXTS && in.left >= 2) {
        const uint16_t n = in.peek16();
        if (n == 0)
            break;
        const int32_t length = n == EMPTY_TEXT ? 0 : n;
        if (length > in.left - 2)
            break;
        in.u16();
        char *text = reinterpret_cast<char *>(in.copy(length));
        if (!text)
            return ASF_E_MEMORY;
        part->texts[part->count++] = text;
        if (length % 2 && in.left > 0)
            in.skip(1);
    }
    return 0;
}

int read_old_reply(asf_call_context *context, int server_kind, connreq_buffer *buffer, uint32_t *request_word,
                   asf_conninfo **service, asf_conninfo_addr **address, asf_env_list **env_list,
                   asf_process_identity *identity, asf_float_format *format)
{
    if (service)
        *service = nullptr;
    if (env_list)
        *env_list = nullptr;
    if (!request_word || !identity || !format || !service || !address)
        return fail(context, ASF_E_RECORDS);
    *address = nullptr;
    *request_word = 0;
    *format = {{16, 16, 16}, 1, 0, 0};
    connreq_identity_defaults(identity);

    asf_conninfo *record = new_service();
    asf_conninfo_addr *reply = static_cast<asf_conninfo_addr *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_conninfo_addr)));
    bool no_memory = !record || !reply;
    if (reply) {
        reply->type = ASF_ADDR_CLIENT;
        reply->client = static_cast<asf_addr_client_part *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_addr_client_part)));
        no_memory |= !reply->client;
    }
    if (record) {
        memcpy(record->service_name, "dezozov", 8);
        for (char *&text : record->texts)
            text = connreq::dup("", &no_memory);
        record->name.version = 1;
    }
    auto discard = [&](int32_t code) {
        asf_free_conninfo_main(ASF_CODEC_POOL, record);
        asf_free_conninfo_addr(ASF_CODEC_POOL, reply);
        return fail(context, code);
    };
    if (no_memory)
        return discard(ASF_E_MEMORY);

    const uint8_t *data = buffer->position;
    const int32_t size = buffer->length;
    asf_addr_client_part *part = reply->client;
    int32_t used = 0;
    int32_t status = 0;
    if (server_kind == 6 || (server_kind == 11 && size == 0)) {
        part->kind = 2;
    } else if (size < 2) {
        return discard(ASF_E_CODEC);
    } else if (server_kind == 7 &&
               (word_at(data, 0) != OLD_ERROR || (size >= 10 && word_at(data, 6) && word_at(data, 8)))) {
        Reader in{data, size};
        if (const int32_t code = read_text_list(in, part))
            return discard(code);
        used = size - in.left;
        status = 7;
    } else {
        part->kind = 2;
        const uint16_t first = word_at(data, 0);
        if (first == OLD_SUCCESS) {
            if (size < 18)
                return discard(ASF_E_CODEC);
            part->value = word_at(data, 2);
            int32_t end = 16;
            if (word_at(data, 16) == OLD_LONG) {
                if (size < 28)
                    return discard(ASF_E_CODEC);
                end = 26;
            }
            const uint16_t final_word = word_at(data, end);
            if (final_word != OLD_END && final_word != OLD_REFUSED)
                return discard(ASF_E_CODEC);
            status = final_word == OLD_REFUSED ? 7 : 0;
            used = end + 2;
        } else if (first == OLD_ERROR) {
            if (size < 10)
                return discard(ASF_E_CODEC);
            part->error = word_at(data, 2);
            part->second_error = word_at(data, 4);
            const uint16_t word = word_at(data, 6), length = word_at(data, 8);
            if (word || length) {
                // {word, length n + 1, the text and its zero, a pad when n + 1 is odd}
                if (length > size - 10)
                    return discard(ASF_E_CODEC);
                part->triples = static_cast<asf_addr_triple *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_addr_triple)));
                if (!part->triples ||
                    !(part->triples[0].data = asf_bytes_dup(ASF_CODEC_POOL, data + 10, length)))
                    return discard(ASF_E_MEMORY);
                part->count = 1;
                part->triples[0].value = word;
                part->triples[0].length = length;
                if (length)
                    part->triples[0].data[length - 1] = 0;
            }
            // The peer refused: its error numbers stand in the part, which the caller keeps.
            *service = record;
            *address = reply;
            connreq::set_code(context, ASF_E_CODEC, part->error);
            return -1;
        } else {
            return discard(ASF_E_CODEC);
        }
    }
    *service = record;
    *address = reply;
    buffer->position += used;
    buffer->length -= used;
    connreq::set_code(context, status);
    return 0;
}

} // namespace

int connreq_body_codec(asf_call_context *context, int direction, connreq_buffer *buffer, uint32_t *request_word,
                       asf_conninfo **service, asf_conninfo_addr **address, asf_env_list **env_list,
                       asf_process_identity *identity, asf_float_format *format)
{
    connreq::set_code(context, 0);
    if (!buffer || (!buffer->position && buffer->length) || buffer->length < 0)
        return fail(context, ASF_E_PARAMETER);
    if (direction == CONNREQ_WRITE)
        return write_body(context, buffer, request_word, service ? *service : nullptr, address, env_list,
                          identity);
    return read_body(context, buffer, request_word, service, address, env_list, identity, format);
}

int connreq_reply_codec(asf_call_context *context, int server_kind, int direction, connreq_buffer *buffer,
                        uint32_t *request_word, asf_conninfo **service, asf_conninfo_addr **address,
                        asf_env_list **env_list, asf_process_identity *identity, asf_float_format *format)
{
    connreq::set_code(context, 0);
    if (!buffer || (!buffer->position && buffer->length) || buffer->length < 0)
        return fail(context, ASF_E_PARAMETER);
    if (direction == CONNREQ_WRITE)
        return write_old_reply(context, server_kind, buffer, address ? *address : nullptr);
    return read_old_reply(context, server_kind, buffer, request_word, service, address, env_list, identity,
                          format);
}
