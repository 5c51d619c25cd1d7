// The connection-request codecs: radix-64, the tagged attribute list, the binary request body, the
// reply of an old peer, the text request line with its packet 109, and the marshalling of the
// records that travel (asf/asf_records.h).
//
// Wire integers are big-endian. Every codec takes a direction (1 writes; any other value reads),
// checks each element against the bytes left before it touches them, leaves its error in the call
// context and returns 0 or -1. A reader allocates what it creates from the pool ASF_CODEC_POOL and
// frees all of it again when it fails. Pure code: no socket, no file, no windows.h.
#pragma once

#include "asf/asf_records.h"

#include <cstddef>
#include <cstdint>

constexpr int ASF_CODEC_POOL = 1; // association data
constexpr int CONNREQ_WRITE = 1;
constexpr int CONNREQ_READ = 2;

// Framing words around a body (written and read by the connect and accept exchanges).
constexpr uint16_t CONNREQ_FRAME_REQUEST = 0x0064; // 00 64 body 00 7F
constexpr uint16_t CONNREQ_FRAME_LOGIN = 0x006E;   // 00 6E body 00 7F
constexpr uint16_t CONNREQ_FRAME_SHARED = 0x006F;  // 00 6F, 00, refusal byte, body, 00 7F
constexpr uint16_t CONNREQ_FRAME_END = 0x007F;
constexpr uint16_t CONNREQ_REPLY_BODY = 110; // a reply word that, like 100, announces a body
constexpr uint8_t CONNREQ_SHARED_REFUSED = 1;
constexpr uint8_t CONNREQ_SHARED_ACCEPTED = 0;

constexpr uint16_t CONNREQ_BODY = 101;
constexpr uint16_t CONNREQ_SERVICE_SECTION = 108;
constexpr uint16_t CONNREQ_PACKET = 109;

constexpr int CONNREQ_MAX_TEXTS = 120; // of a text list, in item 103 and in an old reply
constexpr int CONNREQ_MAX_TOKENS = 49;
constexpr int CONNREQ_OPTION_SIZE = 512;

// A region of bytes: written or read from the position on, length bytes (room or data) left.
struct connreq_buffer {
    uint8_t *position;
    int32_t length;
};

// Filled by a reader: three words 16, the format code (0 "IEEEI", 16 another name, 1 none), the
// code again as the text line reads it, and a last word.
struct asf_float_format {
    int32_t sizes[3];
    int32_t code;
    int32_t text_code;
    int32_t last;
};

// ---- radix-64

// n bytes give (n * 4 + 2) / 3 characters; no padding, no terminator. The text may start where the
// bytes start (the encoding runs from the end, so it never overwrites bytes not yet read).
size_t asf_radix64_encode(const uint8_t *bytes, char *text, size_t n);
// n characters give n * 3 / 4 bytes (a lone final character gives nothing); characters outside
// the alphabet count as 0. The bytes may start where the text starts.
size_t asf_radix64_decode(const char *text, uint8_t *bytes, size_t n);
constexpr size_t asf_radix64_encoded_size(size_t n)
{
    return (n * 4 + 2) / 3;
}

// ---- tagged attribute list

// Writing (direction 1): at *position, *count bytes used so far, limit the capacity. Reading: *count
// bytes left. Both advance. Reading needs an identity to fill (else -27003) and stops in front of
// the end tag 127, which stays counted as left.
int connreq_attr_list_codec(asf_call_context *, int direction, uint8_t **position, int32_t *count, int32_t limit,
                            asf_conninfo_addr **address, asf_env_list **env_list,
                            asf_process_identity *identity);
// All zero, with thread id, third word, user id and group id -1 and no texts.
void connreq_identity_defaults(asf_process_identity *);

// ---- binary body and old replies

int connreq_body_codec(asf_call_context *, int direction, connreq_buffer *, uint32_t *request_word,
                       asf_conninfo **service, asf_conninfo_addr **address, asf_env_list **env_list,
                       asf_process_identity *identity, asf_float_format *format);
// server_kind: the number of the server entry's kind (6, 7 and 11 read differently).
int connreq_reply_codec(asf_call_context *, int server_kind, int direction, connreq_buffer *,
                        uint32_t *request_word, asf_conninfo **service, asf_conninfo_addr **address,
                        asf_env_list **env_list, asf_process_identity *identity, asf_float_format *format);

// ---- text request line and packet 109

// What packet 109 carries beside the attribute list.
struct connreq_packet {
    uint32_t request_word;
    asf_name_record name;
    uint32_t words[3];
    char service_name[12];
    char *third_text;
    int32_t request_type;
    uint32_t flags;
    char *service_text; // text S
    asf_process_identity identity;
};
void connreq_free_packet(connreq_packet *);

// Writing: the buffer's length is its room on entry and counts the line with its zero byte after.
// Reading: the line and its zero byte; tokens and the packet are split and decoded in place.
int connreq_line_codec(asf_call_context *, int direction, connreq_buffer *, uint32_t *request_word,
                       asf_conninfo **service, asf_conninfo_addr **address, asf_env_list **env_list,
                       asf_process_identity *identity, asf_float_format *format);
// Writes the fixed part and the environment words from the start of the buffer (length: room on
// entry, the text without its zero byte after). -406 when it does not fit.
int connreq_build_line(asf_call_context *, connreq_buffer *, const asf_lookup_identity *, const asf_conninfo *,
                       const char *option_token, const asf_env_list *);
// Appends " name=value" to a terminated text of capacity bytes; -1 when it would not fit.
int connreq_add_pair(char *buffer, size_t capacity, const char *name, const char *value);
// Splits at runs of blanks and newlines in place; the count (at most CONNREQ_MAX_TOKENS + 1 are
// stored), or -1 when the text does not end with its zero byte exactly at its length.
int connreq_split_args(connreq_buffer *, char **tokens);
int connreq_parse_options(asf_call_context *, asf_addr_server_part *, int count, char **tokens);
// Reads tokens 5 and 6 for letters c and s: B or its flag, then K with its letter flag.
int connreq_opt_common(asf_call_context *, asf_addr_server_part *, int count, char **tokens);
int connreq_parse_group(asf_call_context *, asf_addr_server_part *, int count, char **tokens);
int connreq_parse_float_format(asf_call_context *, int count, char **tokens, asf_float_format *);
int connreq_float_code(const char *token);
// The option token and the group words of a server-form part; -25563 for a type that cannot be
// written, -406 when it exceeds the token's room.
int connreq_option_token(const asf_addr_server_part *, char *token, size_t size);
// Writes code 101 (a body) or 109 (a packet) and turns it into radix-64 in place; reads by decoding
// first. The buffer is as for the body codec; packet may be null when the code is 101.
int connreq_packet_codec(asf_call_context *, int direction, connreq_buffer *, int32_t *code, connreq_packet *,
                         uint32_t *request_word, asf_conninfo **service, asf_conninfo_addr **address,
                         asf_env_list **env_list, asf_process_identity *identity, asf_float_format *format);
// 1 when the request cannot travel as a text line: a blank or newline in the user or password, a
// blank, newline or '=' in an environment name or value, or more tokens than a line may have.
int connreq_needs_binary(const asf_conninfo *service, const asf_conninfo_addr *address, const asf_env_list *);
