// The connection request as one line of text for the back-end program: program word, user,
// optional password, two texts, the option token with its group words, the floating-point format,
// NAME=value words, and after " :" packet 109 in radix-64 for what the words cannot carry.
//
// Reading splits the line in place at runs of blanks and newlines, so a text that holds either
// cannot travel this way (connreq_needs_binary tells the connecting side to use the binary form).
#include "asf/asf.h"
#include "asf/connreq_wire.h"

#include <cstdio>

using connreq::dup;
using connreq::fail;
using connreq::Reader;
using connreq::Writer;

namespace
{

constexpr char PROGRAM[] = "brontak";
constexpr char FLOAT_FORMAT[] = "IEEEI";

constexpr uint32_t FLAG_PLAIN = 1;
constexpr uint32_t FLAG_PATH = 2;
constexpr uint32_t FLAG_E = 4;
constexpr uint32_t FLAG_GROUP_R = 0x10;
constexpr uint32_t FLAG_N = 0x40;
constexpr uint32_t FLAG_L = 0x80;
constexpr uint32_t FLAG_B = 0x800;
constexpr uint32_t FLAG_A = 0x1000000;

bool starts(const char *text, const char *prefix)
{
    return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

bool empty(const char *text)
{
    return !text || !*text;
}

const char *or_empty(const char *text)
{
    return text ? text : "";
}

// Appends to a token of the given size; false when it would not fit.
struct Appender {
    char *text;
    size_t size;
    size_t length = 0;
    bool ok = true;

    void add(const char *piece)
    {
        const size_t n = strlen(or_empty(piece));
        if (!ok || length + n >= size) {
            ok = false;
            return;
        }
        memcpy(text + length, or_empty(piece), n);
        length += n;
        text[length] = 0;
    }
};

// The service text of the current association's server entry: the middle of host|service|protocol.
char *entry_service_text(asf_call_context *context, bool *failed)
{
    const asf_association *association = context ? context->current : nullptr;
    if (!association || !asf_assoc_valid_front(association) || !asf_assoc_valid_back(association) ||
        !association->control || !association->control->server_entry)
        return nullptr;
    const char *address = association->control->server_entry->address.text;
    const char *bar = address ? strchr(address, '|') : nullptr;
    if (!bar)
        return nullptr;
    const char *end = strchr(bar + 1, '|');
    const size_t n = end ? size_t(end - bar - 1) : strlen(bar + 1);
    auto *text = static_cast<char *>(asf_zalloc(ASF_CODEC_POOL, n + 1));
    if (!text) {
        *failed = true;
        return nullptr;
    }
    memcpy(text, bar + 1, n);
    return text;
}

void set_text(asf_addr_server_part *part, int which, const char *text, bool *failed)
{
    asf_free(ASF_CODEC_POOL, part->texts[which]);
    part->texts[which] = empty(text) ? nullptr : dup(text, failed);
}

size_t count_words(const char *text)
{
    size_t words = 0;
    bool in_word = false;
    for (const char *c = or_empty(text); *c; ++c) {
        const bool separator = *c == ' ' || *c == '\n';
        words += !separator && !in_word;
        in_word = !separator;
    }
    return words;
}

bool has_any(const char *text, const char *characters)
{
    return text && strpbrk(text, characters) != nullptr;
}

// ---- packet 109

void write_packet_109(Writer &out, const connreq_packet &packet)
{
    out.u16(CONNREQ_PACKET);
    out.u32(packet.request_word);
    out.bytes(packet.name.server_kind, sizeof packet.name.server_kind);
    out.u32(uint32_t(packet.name.protocol_level));
    out.bytes(packet.name.protocol_name, sizeof packet.name.protocol_name);
    out.u32(uint32_t(packet.name.version));
    for (const uint32_t word : packet.words)
        out.u32(word);
    out.fixed(packet.service_name, sizeof packet.service_name);
    out.text(packet.third_text);
    out.u16(uint32_t(packet.request_type));
    out.u32(packet.flags);
    out.text(packet.service_text);
}

int read_packet_109(asf_call_context *context, Reader &in, connreq_packet *packet)
{
    *packet = {};
    connreq_identity_defaults(&packet->identity);
    in.u16();
    packet->request_word = in.u32();
    in.bytes(packet->name.server_kind, sizeof packet->name.server_kind);
    packet->name.protocol_level = int32_t(in.u32());
    in.bytes(packet->name.protocol_name, sizeof packet->name.protocol_name);
    packet->name.version = int32_t(in.u32());
    for (uint32_t &word : packet->words)
        word = in.u32();
    in.fixed(packet->service_name, sizeof packet->service_name);
    packet->third_text = in.ok ? in.text() : nullptr;
    packet->request_type = in.u16();
    packet->flags = in.u32();
    packet->service_text = in.ok ? in.text() : nullptr;
    if (!in.ok) {
        connreq_free_packet(packet);
        return fail(context, in.code());
    }
    uint8_t *position = const_cast<uint8_t *>(in.at);
    int32_t left = in.left;
    if (connreq_attr_list_codec(context, CONNREQ_READ, &position, &left, 0, nullptr, nullptr, &packet->identity) !=
        0) {
        connreq_free_packet(packet);
        return -1;
    }
    in.at = position;
    in.left = left;
    return 0;
}

// ---- writing the line

int write_line(asf_call_context *context, connreq_buffer *buffer, const uint32_t *request_word,
               const asf_conninfo *service, asf_conninfo_addr *address, const asf_env_list *env_list,
               const asf_process_identity *identity)
{
    if (!service || !address || address->type != ASF_ADDR_SERVER || !address->server)
        return fail(context, ASF_E_RECORDS);
    const asf_addr_server_part &part = *address->server;
    char token[CONNREQ_OPTION_SIZE];
    if (const int code = connreq_option_token(&part, token, sizeof token))
        return fail(context, code);
    connreq_buffer line = *buffer;
    if (connreq_build_line(context, &line, &service->identity, service, token, env_list) != 0)
        return -1;

    connreq_packet packet{};
    packet.request_word = request_word ? *request_word : 0;
    packet.name = service->name;
    memcpy(packet.words, service->words, sizeof packet.words);
    memcpy(packet.service_name, service->service_name, sizeof packet.service_name);
    packet.third_text = service->texts[2];
    packet.request_type = part.request_type;
    packet.flags = part.flags;
    packet.service_text = part.texts[ASF_TEXT_S];
    if (identity)
        packet.identity = *identity;

    // " :", the packet, the zero byte
    const int32_t room = buffer->length - line.length;
    if (room < 3)
        return fail(context, ASF_E_MEMORY);
    uint8_t *colon = buffer->position + line.length;
    colon[0] = ' ';
    colon[1] = ':';
    connreq_buffer slot{colon + 2, room - 3};
    int32_t code = CONNREQ_PACKET;
    if (connreq_packet_codec(context, CONNREQ_WRITE, &slot, &code, &packet, nullptr, nullptr, nullptr, nullptr,
                             identity ? &packet.identity : nullptr, nullptr) != 0)
        return -1;
    *slot.position = 0;
    buffer->length = int32_t(slot.position + 1 - buffer->position);
    return 0;
}

// ---- reading the line

struct LineRecords {
    asf_conninfo *service = nullptr;
    asf_conninfo_addr *address = nullptr;
    asf_env_list *env_list = nullptr;
    bool failed = false; // memory

    void discard()
    {
        asf_free_conninfo_main(ASF_CODEC_POOL, service);
        asf_free_conninfo_addr(ASF_CODEC_POOL, address);
        asf_free_env_list(ASF_CODEC_POOL, env_list);
        *this = {};
    }
};

asf_env_list *env_from_tokens(int count, char **tokens, bool *failed)
{
    auto *list = static_cast<asf_env_list *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_env_list)));
    if (!list) {
        *failed = true;
        return nullptr;
    }
    int words = 0;
    for (int i = 4; i < count; ++i)
        words += tokens[i][0] != '-' && strchr(tokens[i], '=');
    if (!words)
        return list;
    list->names = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, words * sizeof(char *)));
    list->values = static_cast<char **>(asf_zalloc(ASF_CODEC_POOL, words * sizeof(char *)));
    if (!list->names || !list->values) {
        *failed = true;
        return list;
    }
    list->count = words;
    int at = 0;
    for (int i = 4; i < count && !*failed; ++i) {
        const char *equals = tokens[i][0] != '-' ? strchr(tokens[i], '=') : nullptr;
        if (!equals)
            continue;
        const size_t n = size_t(equals - tokens[i]);
        list->names[at] = static_cast<char *>(asf_zalloc(ASF_CODEC_POOL, n + 1));
        if (!list->names[at]) {
            *failed = true;
            break;
        }
        memcpy(list->names[at], tokens[i], n);
        list->values[at] = dup(equals + 1, failed);
        ++at;
    }
    return list;
}

int read_line(asf_call_context *context, connreq_buffer *buffer, uint32_t *request_word, asf_conninfo **service,
              asf_conninfo_addr **address, asf_env_list **env_list, asf_process_identity *identity,
              asf_float_format *format)
{
    if (service)
        *service = nullptr;
    if (!request_word || !identity || !format || !service)
        return fail(context, ASF_E_RECORDS);
    connreq_identity_defaults(identity);
    char *tokens[CONNREQ_MAX_TOKENS + 1];
    int count = connreq_split_args(buffer, tokens);
    if (count < 0 || count > CONNREQ_MAX_TOKENS)
        return fail(context);
    const char *password = nullptr;
    if (count > 2 && starts(tokens[2], "-p")) {
        password = tokens[2] + 2;
        memmove(&tokens[2], &tokens[3], (count - 3) * sizeof(char *));
        --count;
    }

    // The packet, last or among the tokens from 4 on.
    connreq_packet packet{};
    int32_t code = 0;
    LineRecords body;
    for (int i = count - 1; i >= 4; --i) {
        if (tokens[i][0] != ':')
            continue;
        char *text = tokens[i] + 1;
        connreq_buffer slot{reinterpret_cast<uint8_t *>(text), int32_t(strlen(text))};
        memmove(&tokens[i], &tokens[i + 1], (count - i - 1) * sizeof(char *));
        --count;
        if (connreq_packet_codec(context, CONNREQ_READ, &slot, &code, &packet, request_word, &body.service,
                                 &body.address, &body.env_list, identity, format) != 0)
            return -1;
        break;
    }
    if (code != CONNREQ_BODY && code != CONNREQ_PACKET)
        *request_word = 0;
    else if (code == CONNREQ_PACKET)
        *request_word = packet.request_word;
    connreq_parse_float_format(context, count, tokens, format);

    LineRecords made;
    if (code == CONNREQ_BODY) {
        made.service = body.service;
        body.service = nullptr;
    } else if ((made.service = static_cast<asf_conninfo *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_conninfo))))) {
        asf_conninfo &record = *made.service;
        record.identity.type = 1;
        record.identity.user = count > 1 ? dup(tokens[1], &made.failed) : nullptr;
        record.identity.password = password ? dup(password, &made.failed) : nullptr;
        record.texts[0] = count > 2 ? dup(tokens[2], &made.failed) : nullptr;
        record.texts[1] = count > 3 ? dup(tokens[3], &made.failed) : nullptr;
        if (code == CONNREQ_PACKET) {
            memcpy(record.service_name, packet.service_name, sizeof record.service_name);
            record.texts[2] = packet.third_text;
            packet.third_text = nullptr;
            memcpy(record.words, packet.words, sizeof record.words);
            record.name = packet.name;
            *identity = packet.identity;
            packet.identity = {};
        } else {
            memcpy(record.service_name, PROGRAM, sizeof PROGRAM);
            record.name.protocol_level = 50;
            record.name.version = 1;
        }
    } else {
        made.failed = true;
    }

    const bool address_given = address && *address;
    if (!made.failed && address && !address_given) {
        if (body.address) {
            made.address = body.address;
            body.address = nullptr;
        } else if ((made.address = static_cast<asf_conninfo_addr *>(
                        asf_zalloc(ASF_CODEC_POOL, sizeof(asf_conninfo_addr))))) {
            made.address->type = ASF_ADDR_SERVER;
            made.address->server =
                static_cast<asf_addr_server_part *>(asf_zalloc(ASF_CODEC_POOL, sizeof(asf_addr_server_part)));
            if (!made.address->server) {
                made.failed = true;
            } else if (connreq_parse_options(context, made.address->server, count, tokens) != 0) {
                connreq_free_packet(&packet);
                made.discard();
                body.discard();
                asf_free_identity(ASF_CODEC_POOL, identity);
                connreq_identity_defaults(identity);
                return -1;
            } else if (code == CONNREQ_PACKET) {
                asf_addr_server_part *part = made.address->server;
                part->request_type = packet.request_type;
                part->flags = packet.flags;
                asf_free(ASF_CODEC_POOL, part->texts[ASF_TEXT_S]);
                part->texts[ASF_TEXT_S] = packet.service_text;
                packet.service_text = nullptr;
            }
        } else {
            made.failed = true;
        }
    }
    const bool env_given = env_list && *env_list;
    if (!made.failed && env_list && !env_given) {
        if (body.env_list) {
            made.env_list = body.env_list;
            body.env_list = nullptr;
        } else {
            made.env_list = env_from_tokens(count, tokens, &made.failed);
        }
    }
    connreq_free_packet(&packet);
    body.discard();
    if (made.failed) {
        made.discard();
        asf_free_identity(ASF_CODEC_POOL, identity);
        connreq_identity_defaults(identity);
        return fail(context, ASF_E_MEMORY);
    }
    *service = made.service;
    if (address && !address_given)
        *address = made.address;
    if (env_list && !env_given)
        *env_list = made.env_list;
    return 0;
}

} // namespace

void connreq_free_packet(connreq_packet *packet)
{
    asf_free(ASF_CODEC_POOL, packet->third_text);
    asf_free(ASF_CODEC_POOL, packet->service_text);
    packet->third_text = packet->service_text = nullptr;
    asf_free_identity(ASF_CODEC_POOL, &packet->identity);
}

int connreq_add_pair(char *buffer, size_t capacity, const char *name, const char *value)
{
    const size_t length = strlen(buffer), name_length = strlen(or_empty(name));
    const size_t value_length = strlen(or_empty(value));
    if (length + name_length + value_length + 2 >= capacity)
        return -1;
    char *at = buffer + length;
    *at++ = ' ';
    memcpy(at, or_empty(name), name_length);
    at += name_length;
    *at++ = '=';
    memcpy(at, or_empty(value), value_length);
    at[value_length] = 0;
    return 0;
}

int connreq_build_line(asf_call_context *context, connreq_buffer *buffer, const asf_lookup_identity *identity,
                       const asf_conninfo *service, const char *option_token, const asf_env_list *env_list)
{
    if (!buffer || !buffer->position || buffer->length <= 0 || !service)
        return fail(context, ASF_E_PARAMETER);
    char *line = reinterpret_cast<char *>(buffer->position);
    const size_t capacity = size_t(buffer->length);
    const char *password = identity ? identity->password : nullptr;
    const int n = snprintf(line, capacity, "%s %s %s%s %s %s %s -f%s", PROGRAM,
                           or_empty(identity ? identity->user : nullptr), empty(password) ? "" : "-p",
                           empty(password) ? "" : password, or_empty(service->texts[0]),
                           or_empty(service->texts[1]), or_empty(option_token), FLOAT_FORMAT);
    if (n < 0 || size_t(n) >= capacity)
        return fail(context, ASF_E_MEMORY);
    for (int32_t i = 0; env_list && env_list->names && env_list->values && i < env_list->count; ++i)
        if (connreq_add_pair(line, capacity, env_list->names[i], env_list->values[i]) != 0)
            return fail(context, ASF_E_MEMORY);
    buffer->length = int32_t(strlen(line));
    return 0;
}

int connreq_split_args(connreq_buffer *buffer, char **tokens)
{
    if (!buffer || !buffer->position || buffer->length <= 0)
        return -1;
    auto *text = reinterpret_cast<char *>(buffer->position);
    const size_t length = size_t(buffer->length);
    if (text[length - 1] != 0 || memchr(text, 0, length - 1))
        return -1;
    int count = 0;
    for (char *c = text; *c;) {
        if (*c == ' ' || *c == '\n') {
            *c++ = 0;
            continue;
        }
        if (count <= CONNREQ_MAX_TOKENS)
            tokens[count] = c;
        ++count;
        while (*c && *c != ' ' && *c != '\n')
            ++c;
    }
    return count > CONNREQ_MAX_TOKENS ? CONNREQ_MAX_TOKENS + 1 : count;
}

int connreq_option_token(const asf_addr_server_part *part, char *token, size_t size)
{
    Appender out{token, size};
    token[0] = 0;
    const char *const *t = part->texts;
    const uint32_t flags = part->flags;
    // The letter flags of c, s and n, in the order they are looked at; K follows the one written.
    auto letter = [&](bool with_b, bool with_n, bool with_k) {
        const char *written = with_b && (flags & FLAG_B)   ? " -b"
                              : (flags & FLAG_A)           ? " -a"
                              : (flags & FLAG_L)           ? " -l"
                              : with_n && (flags & FLAG_N) ? " -n"
                                                           : nullptr;
        if (!written)
            return;
        out.add(written);
        if (with_k && !empty(t[ASF_TEXT_K]))
            out.add(t[ASF_TEXT_K]);
    };
    switch (part->request_type) {
    case 1:
        out.add("-c");
        out.add(t[ASF_TEXT_A]);
        out.add(empty(t[ASF_TEXT_B]) ? " -" : " ");
        if (!empty(t[ASF_TEXT_B]))
            out.add(t[ASF_TEXT_B]);
        letter(true, false, true);
        break;
    case 2:
        out.add("-d");
        out.add(t[ASF_TEXT_A]);
        if (flags & FLAG_E)
            out.add(" -e");
        break;
    case 3:
        out.add("-s");
        out.add(t[ASF_TEXT_A]);
        out.add(" -");
        letter(false, false, true);
        break;
    case 4:
        out.add("-n");
        out.add(t[ASF_TEXT_A]);
        letter(false, true, false);
        break;
    case 5:
        out.add("-r");
        out.add(t[ASF_TEXT_A]);
        break;
    case 6:
        out.add("-p");
        break;
    case 7:
        out.add("-l");
        out.add(t[ASF_TEXT_B]);
        break;
    case 10:
        out.add("-x");
        break;
    case 11:
        if (empty(t[ASF_TEXT_A])) {
            out.add("-p");
        } else {
            out.add("-d");
            out.add(t[ASF_TEXT_A]);
        }
        break;
    default: // 8 and 9 among them: only the binary form carries them
        return ASF_E_PARAMETER;
    }
    // The host H travels only behind a group: the reader looks for it there.
    if (!empty(t[ASF_TEXT_G])) {
        out.add(flags & FLAG_GROUP_R ? " -gr " : " -g ");
        out.add(t[ASF_TEXT_G]);
        if (!empty(t[ASF_TEXT_H])) {
            out.add(" ");
            out.add(t[ASF_TEXT_H]);
        }
    }
    return out.ok ? 0 : ASF_E_MEMORY;
}

int connreq_opt_common(asf_call_context *context, asf_addr_server_part *part, int count, char **tokens)
{
    bool failed = false;
    const bool s_form = part->request_type == 3;
    part->flags &= ~(FLAG_PLAIN | FLAG_PATH);
    bool path_text = false;
    if (count > 5) {
        const char *text = tokens[5];
        if (strcmp(text, "-") == 0) {
            part->flags |= FLAG_PLAIN;
        } else if (strchr(text, '/')) {
            part->flags |= FLAG_PATH;
            path_text = true;
        } else {
            set_text(part, ASF_TEXT_B, text, &failed);
            part->flags |= FLAG_PLAIN;
        }
    }
    if (s_form && (part->flags & FLAG_PLAIN))
        part->flags = (part->flags & ~FLAG_PLAIN) | FLAG_PATH;
    if (count > 6) {
        const char *text = tokens[6];
        if (starts(text, "-a") || starts(text, "-l")) {
            const uint32_t letter = text[1] == 'a' ? FLAG_A : FLAG_L;
            const char *k = text + 2;
            if (s_form) {
                part->flags |= letter;
                set_text(part, ASF_TEXT_K, k, &failed);
            } else if (*k) {
                set_text(part, ASF_TEXT_K, k, &failed);
                part->flags = (part->flags & ~FLAG_PLAIN) | FLAG_PATH | letter;
            } else if (letter == FLAG_L && path_text) {
                set_text(part, ASF_TEXT_K, nullptr, &failed);
            } else {
                part->flags = (part->flags & ~FLAG_PATH) | FLAG_PLAIN | letter;
            }
        } else if (!s_form && starts(text, "-b")) {
            part->flags = (part->flags & ~FLAG_PATH) | FLAG_B | FLAG_PLAIN;
            set_text(part, ASF_TEXT_K, text + 2, &failed);
        }
    }
    return failed ? fail(context, ASF_E_MEMORY) : 0;
}

int connreq_parse_group(asf_call_context *context, asf_addr_server_part *part, int count, char **tokens)
{
    bool failed = false;
    for (int i = 5; i < count; ++i) {
        if (!starts(tokens[i], "-g"))
            continue;
        if (starts(tokens[i], "-gr"))
            part->flags |= FLAG_GROUP_R;
        if (i + 1 < count)
            set_text(part, ASF_TEXT_G, tokens[i + 1], &failed);
        // The format word, the packet and the environment words are never the host.
        const char *host = i + 2 < count ? tokens[i + 2] : nullptr;
        if (host && host[0] != '-' && host[0] != ':' && !strchr(host, '=') &&
            (part->request_type != 8 || (part->flags & FLAG_GROUP_R)))
            set_text(part, ASF_TEXT_H, host, &failed);
        break;
    }
    return failed ? fail(context, ASF_E_MEMORY) : 0;
}

int connreq_parse_options(asf_call_context *context, asf_addr_server_part *part, int count, char **tokens)
{
    if (count < 5 || tokens[4][0] != '-')
        return 0;
    bool failed = false;
    const char letter = tokens[4][1];
    const char *rest = letter ? tokens[4] + 2 : "";
    static const char letters[] = "cdsnrpltV X";
    const char *found = letter ? strchr(letters, letter) : nullptr;
    if (!found || letter == ' ')
        return fail(context);
    part->request_type = int32_t(found - letters) + 1;
    switch (letter) {
    case 'c':
    case 's':
        if (letter == 's' && count < 6)
            return fail(context);
        set_text(part, ASF_TEXT_A, rest, &failed);
        if (!failed && connreq_opt_common(context, part, count, tokens) != 0)
            return -1;
        break;
    case 'd':
        set_text(part, ASF_TEXT_A, rest, &failed);
        if (count > 5 && starts(tokens[5], "-e"))
            part->flags |= FLAG_E;
        break;
    case 'n':
        set_text(part, ASF_TEXT_A, rest, &failed);
        if (count > 5)
            part->flags |= strcmp(tokens[5], "-a") == 0   ? FLAG_A
                           : strcmp(tokens[5], "-l") == 0 ? FLAG_L
                           : strcmp(tokens[5], "-n") == 0 ? FLAG_N
                                                          : 0;
        break;
    case 'r':
        set_text(part, ASF_TEXT_A, rest, &failed);
        break;
    case 'l':
        set_text(part, ASF_TEXT_B, rest, &failed);
        set_text(part, ASF_TEXT_A, nullptr, &failed);
        set_text(part, ASF_TEXT_S, nullptr, &failed);
        break;
    case 'X':
        set_text(part, ASF_TEXT_A, rest, &failed);
        break;
    default: // p, t, V
        break;
    }
    if (!failed && strchr("cdsnr", letter)) {
        asf_free(ASF_CODEC_POOL, part->texts[ASF_TEXT_S]);
        part->texts[ASF_TEXT_S] = entry_service_text(context, &failed);
        if (!(part->flags & (FLAG_PLAIN | FLAG_PATH)))
            part->flags |= FLAG_PLAIN | FLAG_PATH;
    }
    if (failed)
        return fail(context, ASF_E_MEMORY);
    return connreq_parse_group(context, part, count, tokens);
}

int connreq_float_code(const char *token)
{
    if (!starts(token, "-f"))
        return 1;
    return strcmp(token + 2, FLOAT_FORMAT) == 0 ? 0 : 16;
}

int connreq_parse_float_format(asf_call_context *, int count, char **tokens, asf_float_format *format)
{
    int32_t code = 1;
    for (int i = 4; i < count; ++i)
        if (starts(tokens[i], "-f")) {
            code = connreq_float_code(tokens[i]);
            break;
        }
    *format = {{16, 16, 16}, code, code, 0};
    return 0;
}

int connreq_packet_codec(asf_call_context *context, int direction, connreq_buffer *buffer, int32_t *code,
                         connreq_packet *packet, uint32_t *request_word, asf_conninfo **service,
                         asf_conninfo_addr **address, asf_env_list **env_list, asf_process_identity *identity,
                         asf_float_format *format)
{
    connreq::set_code(context, 0);
    if (!buffer || !buffer->position || buffer->length < 0 || !code)
        return fail(context, ASF_E_PARAMETER);
    if (direction == CONNREQ_WRITE) {
        connreq_buffer binary = *buffer;
        if (*code == CONNREQ_PACKET) {
            if (!packet)
                return fail(context, ASF_E_RECORDS);
            Writer out{binary.position, binary.length};
            write_packet_109(out, *packet);
            if (!out.ok)
                return fail(context, ASF_E_MEMORY);
            binary.position = out.at;
            binary.length = out.left;
            int32_t used = 0;
            if (connreq_attr_list_codec(context, CONNREQ_WRITE, &binary.position, &used, binary.length, nullptr,
                                        nullptr, identity) != 0)
                return fail(context, ASF_E_MEMORY);
            binary.length -= used;
        } else if (*code == CONNREQ_BODY) {
            if (connreq_body_codec(context, CONNREQ_WRITE, &binary, request_word, service, address, env_list,
                                   identity, format) != 0)
                return -1;
        } else {
            return fail(context, ASF_E_PARAMETER);
        }
        Writer end{binary.position, binary.length};
        end.u16(CONNREQ_FRAME_END);
        const size_t n = size_t(end.at - buffer->position);
        if (!end.ok || asf_radix64_encoded_size(n) > size_t(buffer->length))
            return fail(context, ASF_E_MEMORY);
        const size_t encoded = asf_radix64_encode(buffer->position, reinterpret_cast<char *>(buffer->position), n);
        buffer->position += encoded;
        buffer->length -= int32_t(encoded);
        return 0;
    }

    if (buffer->length == 0)
        return fail(context);
    const size_t n = asf_radix64_decode(reinterpret_cast<const char *>(buffer->position), buffer->position,
                                        size_t(buffer->length));
    const int32_t first = n >= 2 ? (buffer->position[0] << 8 | buffer->position[1]) : -1;
    *code = first;
    Reader in{buffer->position, int32_t(n)};
    if (first == CONNREQ_PACKET) {
        if (!packet)
            return fail(context, ASF_E_RECORDS);
        if (read_packet_109(context, in, packet) != 0)
            return -1;
    } else if (first == CONNREQ_BODY) {
        connreq_buffer body{buffer->position, int32_t(n)};
        if (connreq_body_codec(context, CONNREQ_READ, &body, request_word, service, address, env_list, identity,
                               format) != 0)
            return -1;
    } else {
        return fail(context);
    }
    buffer->position += buffer->length;
    buffer->length = 0;
    return 0;
}

int connreq_needs_binary(const asf_conninfo *service, const asf_conninfo_addr *address, const asf_env_list *env_list)
{
    const char *user = service ? service->identity.user : nullptr;
    const char *password = service ? service->identity.password : nullptr;
    if (has_any(user, " \n") || has_any(password, " \n"))
        return 1;
    // program word, user, password, two texts, option token and group words, format, packet
    size_t tokens = 1 + count_words(user) + (empty(password) ? 0 : 1) + 2;
    if (service)
        tokens += count_words(service->texts[0]) + count_words(service->texts[1]);
    char token[CONNREQ_OPTION_SIZE];
    if (address && address->type == ASF_ADDR_SERVER && address->server &&
        connreq_option_token(address->server, token, sizeof token) == 0)
        tokens += count_words(token);
    for (int32_t i = 0; env_list && env_list->names && env_list->values && i < env_list->count; ++i) {
        if (has_any(env_list->names[i], " \n=") || has_any(env_list->values[i], " \n="))
            return 1;
        ++tokens;
    }
    return tokens > CONNREQ_MAX_TOKENS ? 1 : 0;
}

int connreq_line_codec(asf_call_context *context, int direction, connreq_buffer *buffer, uint32_t *request_word,
                       asf_conninfo **service, asf_conninfo_addr **address, asf_env_list **env_list,
                       asf_process_identity *identity, asf_float_format *format)
{
    connreq::set_code(context, 0);
    if (!buffer || !buffer->position || buffer->length <= 0)
        return fail(context, ASF_E_PARAMETER);
    if (direction == CONNREQ_WRITE)
        return write_line(context, buffer, request_word, service ? *service : nullptr, address ? *address : nullptr,
                          env_list ? *env_list : nullptr, identity);
    return read_line(context, buffer, request_word, service, address, env_list, identity, format);
}
