// Server lookup: what a caller names (a server, "database@server", "//server/database", or a
// literal "host|service|protocol|options" address) becomes a server list of up to 101 entries.
//
// Server names go to the program's server-entry lookup hook (through asf_server_lookup, a seam the
// tests fill with a table of their own); groups are expanded from the registry's SQLHOSTS key; a
// database without a server is also searched for along DBPATH. Every text of an entry is a block
// of the library's pool 0 (asf_zalloc), so asf_free_server_list frees a list and all it holds.
// Nothing here throws, and only the group reader and the host layer (srv_host.h) touch the
// operating system.
#pragma once

#include "asf/asf_records.h"
#include "asf/asf_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum : int32_t {
    ASF_E_DBPATH_LONG = -373,      // a DBPATH element or directory over 128 characters
    ASF_E_SERVER_PART = -906,      // server name of a "//" name over 18 characters
    ASF_E_NAME_PART = -909,        // database or server part too long, or unreadable characters
    ASF_E_CWD = -922,              // the current directory cannot be read
    ASF_E_SERVER_LONG = -25554,    // DELVANTASERVER longer than 18 characters
    ASF_E_NOT_FOUND = -25555,      // no such server (the context's text names it)
    ASF_E_LOOKUP_HOOK = -25557,    // the program's lookup hook failed
    ASF_E_UNKNOWN_SERVER = -25559, // error word of an entry for a server the hook does not know
    ASF_E_SERVER_UNSET = -25560,   // DELVANTASERVER unset
    ASF_E_NO_USER = -25590,        // the current user's name is not known
    ASF_E_NO_SERVER = -25596,      // DELVANTASERVER names no server
    ASF_E_OPTIONS = -27004,        // malformed options field
};

constexpr size_t ASF_SERVER_NAME_MAX = 18;
constexpr size_t ASF_DATABASE_MAX = 128;
constexpr int ASF_MAX_OPTION_TOKENS = 32;

// One server as the registry or the lookup hook gives it. Every field is a terminated text.
struct asf_host_node {
    char name[19];            // server name
    char connection_type[17]; // kind prefix and protocol, or "group"
    char kind[9];             // "mv", "mw", "qx", "dr", "raw", empty (own) or foreign
    char protocol[9];         // "soctcp", "ipcpip", ...
    char host[257];
    char service[129];
    char options[257];   // the options field: "b=4096,k=0"
    asf_host_node *next; // of a node list
};
static_assert(sizeof(void *) != 4 || sizeof(asf_host_node) == 704);
static_assert(offsetof(asf_host_node, host) == 54 && offsetof(asf_host_node, options) == 440);

// Address value types.
enum : int32_t {
    ASF_NAME_DEFAULT = 0,  // no name: the default server
    ASF_NAME_LITERAL = 1,  // "host|service|protocol[|options]"
    ASF_NAME_DATABASE = 3, // "database", "database@server" or "//server/database"
    ASF_NAME_NO_DATABASE = 7,
};

struct asf_address_value {
    int32_t type; // ASF_NAME_*
    const char *text;
};

// Identity types.
enum : int32_t { ASF_ID_NONE = 0, ASF_ID_USER = 1, ASF_ID_WORDS = 16, ASF_ID_CURRENT = 17 };

// The program's lookup of a server by name: 0 with *node filled, -25555 for an unknown name,
// another negative code (-1 among them) for a failure. `hosts` is asf_hosts_open's handle.
using asf_lookup_hook = int (*)(void *hosts, const char *server_name, void *node);
extern asf_lookup_hook asf_server_lookup; // the program's server_entry_lookup_stub by default

// The terms of asf_random_start, which a test replaces to pick the number.
struct asf_random_terms {
    int (*rand)();
    int64_t (*time)();
    uint32_t (*thread_id)();
};
extern asf_random_terms asf_random;

// Reads a group's member records from the registry into `records`, one after the other (fields
// need not be terminated); 0 or a registry code. The seam lets a test hand over records as it likes.
using asf_group_reader = int32_t (*)(const char *group, std::string &records);
extern asf_group_reader asf_read_group_members;
constexpr uint32_t ASF_MEMBER_RECORD_SIZE = 96; // name, host, service, type (19 each), options (20)

// 0 or -1 with the error in the context; *out gets the list (null on failure). Mode 1 is for a
// listen, or a connect whose transport address is text.
int asf_srv_lookup(asf_call_context *, int mode, const asf_lookup_identity *,
                   const asf_address_value *, asf_server_list **out);

// A group's members as a node list (the caller frees it with asf_free_nodes), rotated to a random
// start when the group's options ask for it. A null group names DELVANTASERVER; a null group node
// is asked of the lookup hook. 0 or a negative code.
int asf_read_server_entries(void *hosts, const char *group, const asf_host_node *group_node,
                            asf_host_node **out);
void asf_free_nodes(asf_host_node *);

// Options: the defaults, then the node's options field. 0, -27004 or -406; nothing is left
// allocated on failure.
int asf_parse_options(const asf_host_node *, asf_server_options *out);
// Splits `text` in place into at most `at_most` key=value tokens; their number, or -1.
int asf_split_options(int at_most, char **keys, char **values, char *text);
// A decimal of at most 10 digits and at most 2147483647; else -1.
int32_t asf_parse_decimal(const char *text);

// server gets up to 19 bytes, database up to 129. 0, -1 (null arguments), -906 or -909.
int asf_split_db_server(const char *name, char *server, char *database);
// Offset of the first '@' in the client locale's characters; 0 with *error -1 when there is none,
// -2 when the name holds an invalid character.
int asf_find_server_sep(const char *name, int *error);

int asf_entry_from_address(asf_server_list *, const asf_lookup_identity *, int32_t error,
                           const asf_address_value *);
int32_t asf_random_start();
int asf_get_user_name(char *buffer, size_t size); // 0 or -1
char *asf_strtok(char *text, const char *separators);

int asf_hosts_open();            // the handle: always 1
void asf_hosts_close(int hosts); // nothing to close
int asf_srv_init_hook();
int asf_srv_term_hook();

// Entries from nodes
int asf_entry_from_node(void *hosts, const asf_host_node *, const char *database,
                        const asf_lookup_identity *, asf_server_list *, const char *server_name,
                        int32_t error);
int asf_entries_from_nodes(void *hosts, const asf_host_node *nodes, int n, const char *database,
                           const asf_lookup_identity *, asf_server_list *,
                           const char *server_name, int32_t error);
// Counts the list's next entry in, or on a failure frees what it holds and clears it; the result.
int asf_finish_entry(asf_server_list *, int result);
// The address text "host|service|protocol" of the node (an asf_zalloc block in *out); 0 or -1
// when a part would be too long.
int asf_node_address(const asf_host_node *, char **out);
int asf_entry_identity(const char *node_host, const asf_lookup_identity *, asf_server_entry *);
int asf_is_local_host(const char *host);
int asf_lookup_args_check(asf_call_context *, const asf_lookup_identity *,
                          const asf_address_value *, asf_server_list **out);
int asf_pipe_engine_serves(const asf_host_node *); // 0: nothing is served by the pipe engine
// Whether the kind prefix is none of the product's own.
bool asf_is_foreign_kind(const char *kind);

// The DBPATH search for a database named without a server.
int dbpath_search(void *hosts, const char *database, const asf_host_node *default_nodes,
                  const asf_lookup_identity *, asf_server_list *);
int dbpath_add_matching(void *hosts, const asf_host_node *nodes, const char *database,
                        const asf_lookup_identity *, asf_server_list *, int32_t error);
int dbpath_node_skip(const asf_host_node *, const char *database); // 1 to skip
// A copy of the node and the database resolved to its directory (129 bytes); 0 or -1.
int dbpath_local_node(const asf_host_node *, const char *database, asf_host_node *node,
                      char *directory);

// The directory that holds the database (129 bytes), its ".dbs" cut; server (257) left empty.
int dbpath_resolve(const char *database, char *directory, char *server);
int dbpath_getcwd(char *buffer, size_t size);   // 0 or -1
int32_t dbpath_fold_case(char *name);            // 0, or -7 for null
const char *dbpath_basename(const char *path);   // inside path
int dbpath_absolute_dir(const char *path, char *out, size_t size); // 0, -1 or -922
// Splits at the last '/': directory ("." when none) and last component, each of `size` bytes.
int dbpath_split(const char *path, char *directory, char *last, size_t size);
int dbpath_copy_dir(char *out, size_t size, const char *text, size_t length); // 0 or -1
int dbpath_dbs_exists(const char *name);
// The next ':'-separated element of *cursor (advanced past it) into element (129 bytes): 1, 0 at
// the end, or -373.
int dbpath_next_element(const char **cursor, char *element);
// An element's server (19 bytes) and the directory joined with the database (129 bytes); 0, -373,
// -906 or -909.
int dbpath_element_dir(const char *element, const char *database, char *server,
                       char *directory);
