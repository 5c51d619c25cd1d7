// The records that travel between peers and between processes: the connection information (also
// the service record of a request), the peer address record in its server and client forms, the
// environment list and the server entry, with their ownership helpers and the marshalling of them
// into a flat, position-independent image for a child process.
//
// Every text and array of these records is a separate block of the library's memory (asf_zalloc)
// in the pool that the helper is given; a record owns what it points to. The fixed layouts are the
// 32-bit ones and are asserted there.
#pragma once

#include "asf/asf_types.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t ASF_E_CODEC = -408;       // malformed or truncated data
constexpr int32_t ASF_E_OLD_REPLY = -25569; // an old reply from an address record not of type 2
constexpr int32_t ASF_E_RECORDS = -27003;   // a reader without the records it must fill

// The 28-byte name record of a request.
struct asf_name_record {
    char server_kind[8];    // "mw", "mv", "qx", "raw", "dr"
    int32_t protocol_level; // -1 means 61
    char protocol_name[8];  // "soctcp", ...
    int32_t version;        // -1 means 1
    int32_t spare;          // not on the wire
};
static_assert(sizeof(asf_name_record) == 28);

// Lookup identity: {type, user, password, two words}; type 17 is the current user without password.
struct asf_lookup_identity {
    int32_t type;
    char *user;
    char *password;
    int32_t words[2];
};

// The service record of a request, and the connection information that a peer's request produces.
struct asf_conninfo {
    char service_name[12]; // "brontak", "dezozov"; byte 11 always zero
    char *texts[3];
    uint32_t words[3];
    asf_lookup_identity identity;
    asf_name_record name;
    uint32_t last_word;
};
static_assert(sizeof(void *) != 4 || sizeof(asf_conninfo) == 88);

// Types of asf_conninfo_addr.
enum : int16_t { ASF_ADDR_OPAQUE = -1, ASF_ADDR_SERVER = 1, ASF_ADDR_CLIENT = 2 };

// Server form: what a request asks the back end to do. Texts in order S, A, B, K, H, G.
enum { ASF_TEXT_S, ASF_TEXT_A, ASF_TEXT_B, ASF_TEXT_K, ASF_TEXT_H, ASF_TEXT_G };
struct asf_addr_server_part {
    int32_t request_type; // 1 c, 2 d, 3 s, 4 n, 5 r, 6 p, 7 l, 8 t, 9 V, 10 x, 11 X
    uint32_t flags;
    char *texts[6];
};
static_assert(sizeof(void *) != 4 || sizeof(asf_addr_server_part) == 32);

// One entry of a client-form part of kind 2: a value and a byte string of the given length,
// allocated with one more zero byte so that it also reads as a text.
struct asf_addr_triple {
    int32_t value;
    int32_t length;
    uint8_t *data;
};

// Client form: the peer's reply. Kind 1 is a list of texts; kind 2 a status (the success value,
// the error numbers) with triples, of which the first is the error text record of an old reply.
struct asf_addr_client_part {
    int32_t kind;  // 1 texts, 2 status and triples
    int32_t count; // of texts or triples
    char **texts;
    asf_addr_triple *triples;
    uint8_t raw[6];
    uint16_t value;        // a: the success value
    uint16_t error;        // b: the error number, 0 for success
    uint16_t second_error; // c
    int32_t word;
};
static_assert(sizeof(void *) != 4 || sizeof(asf_addr_client_part) == 32);

// Type -1: an opaque byte string.
struct asf_addr_opaque_part {
    int32_t length;
    uint8_t *data;
};

struct asf_conninfo_addr {
    int16_t type; // ASF_ADDR_*
    union {
        void *part;
        asf_addr_server_part *server;
        asf_addr_client_part *client;
        asf_addr_opaque_part *opaque;
    };
};

struct asf_env_list {
    int32_t count;
    char **names;
    char **values;
};

// Options of a server entry: 60 bytes, zeroed and then defaulted by the lookup.
struct asf_server_options {
    uint8_t security;  // bits 0 and 1
    uint8_t flags;     // bit 0: look a missing password up in .netrc
    uint8_t pad[2];
    int32_t keep_alive;  // bit 0
    int32_t buffer_size; // 0: the transport's default
    uint8_t multiplex;
    char group[19];
    char end_group[19];
    uint8_t random_start;
    int32_t identifier;
    char *csm; // support-module specification
};
static_assert(sizeof(void *) != 4 || sizeof(asf_server_options) == 60);

struct asf_server_entry {
    char server_kind[8];
    char protocol[8]; // "ipcpip" for local pipe entries
    char *server_name;
    char *database;
    struct {
        int32_t type; // 1: text
        char *text;   // host|service|protocol
    } address;
    int32_t identity_type;
    char *user;
    char *password;
    int32_t identity_words[2];
    int32_t error;
    asf_server_options options;
};
static_assert(sizeof(void *) != 4 || sizeof(asf_server_entry) == 116);

constexpr int32_t ASF_MAX_SERVERS = 101;

struct asf_server_list {
    int32_t count;
    asf_server_entry entries[ASF_MAX_SERVERS];
};
static_assert(sizeof(void *) != 4 || sizeof(asf_server_list) == 4 + 101 * 116);

// The records of one association that travel to a child: a client association has the connection
// information and the reply's peer address record; a server or listener association the connection
// information, the peer address record (server form) and the environment list.
struct asf_conninfo_set {
    asf_conninfo *conninfo;
    asf_conninfo_addr *address;
    asf_env_list *env_list; // not for a client association
};

// Marshalling (the buffer itself: asf_buf_create, asf_buf_free and asf_buf_reserve in asf/asf.h).
// A string's offset goes to *offset (-1 when it does not fit); 0 or -1.
int asf_buf_put_string(asf_marshal_buffer *, const char *text, int32_t *offset);
// A copy of the string at the offset in the buffer's pool; null when its length is 0 or less, the
// string lies outside the buffer, or memory runs out. With the sequential flag and an offset equal
// to the position, the position moves past the string.
char *asf_buf_get_string(asf_marshal_buffer *, int32_t offset, int32_t *length, int sequential);

// 0, -406 or -25563 (bad kind or environment list).
int asf_pack_conninfo(asf_marshal_buffer *, int32_t kind, const asf_conninfo_set *);
int asf_pack_identity(asf_marshal_buffer *, const asf_process_identity *);
// 0, or -1 with nothing left allocated and *out cleared.
int asf_unpack_conninfo(asf_marshal_buffer *, int32_t kind, asf_conninfo_set *out);
int asf_unpack_identity(asf_marshal_buffer *, asf_process_identity *out);

// Ownership helpers. Each frees the texts and arrays, and the record itself when it was allocated
// (the pointer forms); null is ignored.
void asf_free_conninfo_main(int pool, asf_conninfo *);
void asf_free_conninfo_addr(int pool, asf_conninfo_addr *);
void asf_free_conninfo_client_addr(int pool, asf_addr_client_part *);
void asf_free_env_list(int pool, asf_env_list *);
// The texts only: the identity is a member of another record.
void asf_free_identity(int pool, asf_process_identity *);
void asf_free_server_entry(int pool, asf_server_entry *, int free_record);
asf_server_entry *asf_dup_server_entry(int pool, const asf_server_entry *);
void asf_free_server_list(int pool, asf_server_list *);

// A copy of n bytes with one zero byte after them (null for no memory).
uint8_t *asf_bytes_dup(int pool, const void *bytes, size_t n);
