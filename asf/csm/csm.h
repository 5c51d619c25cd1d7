// Communication support modules: loadable libraries that transform a connection's data (encode on
// the way out, decode on the way in) and may run an exchange of their own when it begins and ends.
//
// Three layers: the services that the layer uses itself and hands to every module (memory, buffer
// records, error records with catalogue texts, lists, stacks, critical sections); the
// configuration file concsm.cfg and the loading of a module through its `csm_init` entry; and the
// runtime that runs one connection's modules. Calls return 0 (or a pointer) on success and -1 with
// the code in an error record on failure. Everything is zero-filled memory from the association
// pool of the thread shim. Nothing throws, and none of this needs windows.h; only the loading of a
// library has a platform file.
//
// The tables passed across the module boundary (services, ops, error record, buffer record) are
// words in a fixed order, and their functions use the C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#ifdef _WIN32
#define CSM_CALL __cdecl
#else
#define CSM_CALL
#endif

constexpr int CSM_POOL = 1; // the thread shim's pool of association data

enum : int32_t {
    CSM_ERR_GENERAL = -14500, // also: too many modules for one connection
    CSM_ERR_NO_MEMORY = -14501,
    CSM_ERR_UNKNOWN_MODULE = -14502,
    CSM_ERR_NOT_LOADABLE = -14503,
    CSM_ERR_OPS_VERSION = -14504,
    CSM_ERR_STEP_RESULT = -14506,
    CSM_ERR_PEER_ENDED = -14507,
    CSM_ERR_CANNOT_SKIP = -14509,
    CSM_ERR_NO_PRODUCER = -14510,
    CSM_ERR_NO_INIT = -14511,
    CSM_ERR_NO_LIBRARY = -14512,
    CSM_ERR_INPUT_FIRST = -14513,
    CSM_ERR_EMPTY_NAME = -14551,
    CSM_ERR_WOULD_BLOCK = -14560,
    CSM_ERR_NO_RELEASE_CB = -14562,
    CSM_ERR_SHORT_WRITE = -14563,
    CSM_ERR_NO_WRITE_CB = -14564,
    CSM_ERR_READ_FAILED = -14565,
    CSM_ERR_NO_READ_CB = -14566,
    CSM_ERR_RELEASE_FAILED = -14567,
    CSM_ERR_NO_CONFIG = -14571,
    CSM_ERR_NO_SPEC = -14572,
    CSM_ERR_DIRECTION = -14573,
    CSM_ERR_CONFIG_OPEN = -14574,
    CSM_ERR_OPTIONS = -14575,
    CSM_ERR_NO_CONTEXT = -14576,
    CSM_ERR_NO_OUTPUT = -14577,
    CSM_ERR_NO_MODULE = -14578,
    CSM_ERR_LOCK = -14579,
    CSM_ERR_SYNTAX = -14581,
    CSM_ERR_NAME_DEFINED = -14582,
    CSM_ERR_NAME_ALONE = -14583,
    CSM_ERR_NO_LIBRARY_OR_BUILTIN = -14584,
    CSM_ERR_PARSER = -14585,
    CSM_ERR_ENTRY_NO_NAME = -14586,
    CSM_ERR_STACK_OF_ITSELF = -14587,
    CSM_ERR_ENTRY_NO_LOADER = -14588,

    CSM_MODULE_ERROR = -5000,   // a module's own code, in the third word
    CSM_MODULE_CLOSING = -5008, // the module ends: a step failing so ends it
    CSM_MODULE_FIRST = -5009,   // -5009 to -5001 are module results with texts of their own
    CSM_MODULE_LAST = -5001,
};

// ---------------------------------------------------------------------------------------------
// Services

// A buffer record. A module owns the records that it produces until the runtime gives them back
// through its release step.
struct csm_buffer {
    void *data;   // null when empty
    int32_t size; // bytes of data
};

constexpr int CSM_TEXT_SIZE = 256;

struct csm_error {
    int32_t kind;             // a step's result 1-5, or the class 0-2 that the runtime reports
    int32_t code;             // 0, or the failure
    int32_t third;            // a module's own code under -5000
    int32_t second;           // a second code that explains the first
    char text[CSM_TEXT_SIZE]; // terminated
};

// Given to csm_init; words in this order.
struct csm_services {
    int32_t version;                      // 1
    void *(CSM_CALL *alloc)(size_t size); // zero-filled, null when there is no memory
    void(CSM_CALL *free)(void *block);
    int(CSM_CALL *check)(void *block); // always 0
    void(CSM_CALL *nothing)(void);
    csm_buffer *(CSM_CALL *buffer_new)(void);                   // empty
    csm_buffer *(CSM_CALL *buffer_new_sized)(int32_t n);        // owning n bytes
    int(CSM_CALL *buffer_alloc)(csm_buffer *buffer, int32_t n); // 0 leaves it empty; -1 no memory
    void(CSM_CALL *buffer_clear)(csm_buffer *buffer);           // forgets the data
    void(CSM_CALL *buffer_release)(csm_buffer *buffer);         // frees the data, if any
    void(CSM_CALL *buffer_free)(csm_buffer *buffer);            // the record and its data
};
extern const csm_services csm_services_table;

#ifdef _WIN32
static_assert(sizeof(csm_buffer) == 8);
static_assert(sizeof(csm_services) == 44);
#endif
static_assert(sizeof(csm_error) == 272 && offsetof(csm_error, text) == 16);

void *csm_alloc(size_t size);
void csm_free(void *block);
char *csm_strdup(const char *text); // null for null or no memory

csm_buffer *csm_buffer_new();
csm_buffer *csm_buffer_new_sized(int32_t n);
int csm_buffer_alloc(csm_buffer *buffer, int32_t n);
void csm_buffer_clear(csm_buffer *buffer);
void csm_buffer_release(csm_buffer *buffer);
void csm_buffer_free(csm_buffer *buffer);

// A message argument: a number or a text.
struct csm_arg {
    csm_arg(int32_t number) : number(number) {}
    csm_arg(const char *text) : text(text ? text : "") {}
    int32_t number = 0;
    const char *text = nullptr; // null for a number
};

// Code stored, third word and second code 0, text from the catalogue (csm.pmq) filled in with the
// arguments. A code without a text, or a text whose conversions do not fit the arguments, gets the
// text of -14500 with the code. Returns -1.
int csm_set_error(csm_error *record, int32_t code, std::initializer_list<csm_arg> arguments = {});
// -5009 to -5001 keep their own texts; other codes become -5000 with the module's code as third
// word and its text and second code. Returns -1.
int csm_map_module_error(csm_error *record, const csm_error *module_error);

// Lists of objects
struct csm_node {
    csm_node *next;
    csm_node *previous;
    void *object;
};
struct csm_list {
    csm_node *first;
    csm_node *last;
    int32_t count;
};
enum csm_direction : int32_t { CSM_FORWARD = 1, CSM_BACKWARD = 2 };
struct csm_iterator {
    csm_list *list;
    csm_node *current;
    csm_direction direction;
    int32_t started;
};
using csm_destroy_fn = void (*)(void *object);
using csm_compare_fn = int (*)(void *object, const void *key); // 0: this one
using csm_visit_fn = void (*)(void *object, void *argument);

csm_list *csm_list_create(); // null when there is no memory
int32_t csm_list_count(const csm_list *list);
void csm_list_start(csm_list *list, csm_iterator *iterator, csm_direction direction);
void *csm_list_next(csm_iterator *iterator); // null at the end
void csm_list_flip(csm_iterator *iterator);
int csm_list_append(csm_list *list, void *object); // -1 when there is no memory
void *csm_list_find(csm_list *list, csm_compare_fn compare, const void *key);
// Removes the objects for which `keep` returns 0 (the first only, unless `all`), destroying each
// (null: csm_free). Returns how many went.
int32_t csm_list_remove(csm_list *list, csm_compare_fn keep, const void *key, bool all,
                        csm_destroy_fn destroy);
void csm_list_clear(csm_list *list, csm_destroy_fn destroy); // null destroy: csm_free
void csm_list_free(csm_list *list, csm_destroy_fn destroy);  // clears, then frees the list
void csm_list_for_each(csm_list *list, csm_visit_fn visit, void *argument);

// Stacks of objects
struct csm_element {
    csm_element *below;
    void *object;
};
struct csm_stack {
    csm_element *top;
    int32_t depth;
};
int32_t csm_stack_push(csm_stack *stack, void *object); // the new depth; -1 for no memory
void *csm_stack_pop(csm_stack *stack);                  // null when empty
void *csm_stack_peek(const csm_stack *stack);

// Critical sections; each call gives -1 for a null section.
struct csm_section;
csm_section *csm_section_create();
int csm_section_delete(csm_section *section);
int csm_section_enter(csm_section *section);
int csm_section_leave(csm_section *section);

// ---------------------------------------------------------------------------------------------
// What a module supplies

// A module's step reports one of these in the `kind` word of its error record. Each sets the
// module's transfer flags {wants input, output ready, more follows}.
enum csm_step_result : int32_t {
    CSM_STEP_DONE = 1,      // {0, 1, 0}
    CSM_STEP_AGAIN = 2,     // {0, 1, 0}: call again for more output; a begin step: data follows
    CSM_STEP_INPUT = 3,     // {1, 0, 0}
    CSM_STEP_PARTIAL = 4,   // {1, 0, 1}: holds part of a unit and wants the rest
    CSM_STEP_OUT_INPUT = 5, // {1, 1, 0}: output, then more input
};

// Classes that the runtime reports.
enum csm_class : int32_t {
    CSM_CLASS_DONE = 0,
    CSM_CLASS_MORE_OUTPUT = 1,
    CSM_CLASS_NEED_INPUT = 2
};

// The direction flags of a module's flag query.
constexpr uint32_t CSM_FLAG_OUT = 0x1;
constexpr uint32_t CSM_FLAG_IN = 0x2;
constexpr uint32_t CSM_FLAG_OPTIONAL = 0x30000; // kept only where csm_init's flags allow them

// The user of a connection. The server side's module fills the name and sets `checked` when it
// has verified the peer.
struct csm_user {
    int32_t type;
    char name[64];
    const char *password;
    int32_t checked;
};

// What the runtime tells a module about its connection.
struct csm_connection {
    csm_user *user;
    const void *process;         // this process's identity
    const void *service;         // the service record
    const char *connection_info; // the connection information text
    const void *peer;            // the peer's identity
    const char *server_name;
    const char *address;
    const void *entry; // the server entry
};

struct csm_ops;
using csm_init_fn = int(CSM_CALL *)(void **value, const csm_services *services, csm_ops *ops,
                                    const char *argument, uint32_t *flags, csm_error *error);

// Steps return 0, or non-zero with the code in the error record; -5008 ends the module, -14560
// says that the step would block and took nothing. A begin step that fails leaves its state word
// null or still valid (abort is called for a non-null one).
struct csm_ops {
    int32_t version; // at most 1
    int(CSM_CALL *terminate)(void *value);
    int(CSM_CALL *query_flags)(void *state, uint32_t *flags);
    int(CSM_CALL *client_begin)(void **state, void *value, const csm_connection *connection,
                                const csm_buffer *input, csm_buffer **output, int32_t client,
                                const char *options, csm_error *error);
    int(CSM_CALL *server_begin)(void **state, void *value, const csm_connection *connection,
                                const csm_buffer *input, csm_buffer **output, int32_t client,
                                const char *options, csm_error *error);
    // A step consumes all of its input; a buffer of output stays the module's until released.
    int(CSM_CALL *encode)(void *state, const csm_buffer *input, csm_buffer **output,
                          csm_error *error);
    int(CSM_CALL *decode)(void *state, const csm_buffer *input, csm_buffer **output,
                          csm_error *error);
    // Input is what the peer sent when the step wanted input, else null. The state goes with
    // the last successful end step, or with abort.
    int(CSM_CALL *end)(void *state, const csm_buffer *input, csm_buffer **output, csm_error *error);
    int(CSM_CALL *abort)(void *state, const char *text, csm_error *error);
    // The output of the last end step is released after that step, with a state word that the
    // module may have freed: release must not need it then.
    int(CSM_CALL *release)(void *state, csm_buffer *buffer);
};
#ifdef _WIN32
static_assert(sizeof(csm_ops) == 40);
#endif
static_assert(sizeof(csm_ops) == 10 * sizeof(void *) || sizeof(void *) == 4);

// ---------------------------------------------------------------------------------------------
// Configuration

enum csm_load_state : int32_t { CSM_NOT_LOADED = 0, CSM_LOADED = 1, CSM_LOAD_FAILED = 2 };

constexpr int CSM_NAME_SIZE = 32;     // 31 characters are kept
constexpr int CSM_STRING_SIZE = 1024; // 1023 characters of a quoted string are kept
constexpr int CSM_LINE_SIZE = 1024;   // the longest line, without its end

struct csm_config_entry {
    char name[CSM_NAME_SIZE]; // compared without regard to case
    csm_load_state load_state;
    uint32_t flags;    // from csm_init
    char *library;     // texts; null when absent
    char *argument;    // for csm_init
    char *options;     // the default options
    csm_list *stacked; // of a stack: its entries, not owned
    csm_init_fn init;  // found in the library, or a built-in module's
    csm_ops *ops;      // allocated here, filled by csm_init
    void *value;       // what csm_init gave
    void *library_handle;
};

struct csm_builtin {
    const char *name;
    csm_init_fn init;
};
extern const csm_builtin csm_builtins[]; // ends with an empty row

// A line reader: 1 with a terminated line, 0 at the end, -1 with the error set.
using csm_line_reader = int (*)(void *state, char *line, size_t size, csm_error *error);

// A lexical token of concsm.cfg or of a connection specification.
enum csm_token_kind : int32_t {
    CSM_TOKEN_END,
    CSM_TOKEN_NAME,
    CSM_TOKEN_STRING,
    CSM_TOKEN_OPEN,
    CSM_TOKEN_CLOSE,
    CSM_TOKEN_COMMA,
    CSM_TOKEN_BAD,
};
struct csm_token {
    csm_token_kind kind;
    char text[CSM_STRING_SIZE]; // of a name or string
};

// What the parser of one line reports.
enum csm_parse_result : int32_t {
    CSM_PARSE_OK = 0,
    CSM_PARSE_SYNTAX,
    CSM_PARSE_DEFINED,
    CSM_PARSE_ALONE,
    CSM_PARSE_NO_LIBRARY,
    CSM_PARSE_NO_MEMORY,
    CSM_PARSE_UNKNOWN_MEMBER,
};

int csm_read_config(csm_list **list, const char *path, csm_error *error);
int csm_config_free(csm_list *list, csm_error *error);
int csm_parse_config(csm_list *list, csm_line_reader reader, void *state, csm_error *error);
csm_parse_result csm_parse_line(csm_list *list, const char *line);
csm_parse_result csm_parse_args(const char **cursor, csm_config_entry *entry);
void csm_next_token(const char **cursor, csm_token *token);
csm_parse_result csm_add_stacked(csm_list *list, csm_config_entry *stack, const char *name);
int csm_validate_config(csm_list *list, csm_error *error);
csm_config_entry *csm_config_entry_new(const char *name);
csm_config_entry *csm_config_find(csm_list *list, const char *name);
void *csm_open_config(const char *path); // null when it cannot be opened
void csm_close_config(void *file);
int csm_read_line(void *file, char *line, size_t size, csm_error *error); // a csm_line_reader

// Loading. The library calls are the platform's; elsewhere a stand-in may refuse every library.
void *csm_dlopen(const char *path, csm_init_fn *init); // null when it fails; *init null without
void csm_dlclose(void *library);
int csm_find_builtin(csm_config_entry *entry); // 0 and the entry set when the name is built in
int csm_load_module(const char *path, csm_init_fn *init, void **library, csm_error *error);

struct csm_context;
struct csm_module;
// Loads the entry (each member of a stack) unless it is loaded and adds its module to the
// connection's list. `spec` is the rest of the connection specification after the name.
int csm_init_module(csm_config_entry *entry, csm_context *context, const char **spec,
                    csm_error *error);

// ---------------------------------------------------------------------------------------------
// Runtime

// The caller's side of the transport. Read gives a buffer that stays the caller's until the
// runtime gives it back through release; write returns the bytes written.
struct csm_callbacks {
    void *user_data;
    int(CSM_CALL *release)(void *user_data, csm_buffer *buffer);
    int(CSM_CALL *read)(void *user_data, csm_buffer **buffer);
    int(CSM_CALL *write)(void *user_data, const csm_buffer *buffer);
};

enum csm_flow : int32_t { CSM_ENCODE = 0, CSM_DECODE = 1 };
enum csm_module_kind : int32_t {
    CSM_KIND_MODULE = 0,
    CSM_KIND_TRANSPORT = 1,
    CSM_KIND_APPLICATION = 2
};
enum csm_step_state : int32_t { CSM_NEW = 0, CSM_BEGUN = 1, CSM_ENDED = 3 };

// One direction's transfer state of a module.
struct csm_transfer {
    int32_t wants_input;
    int32_t ready;
    int32_t more;
    int32_t again;        // result 2: call again for more output
    csm_buffer *input;    // waiting for this module's step
    csm_module *from;     // the producer of `input`; null for the caller's buffer
    csm_buffer *output;   // of a sentinel: the buffer that reached it
    csm_module *producer; // of `output`
};

struct csm_module {
    csm_config_entry *entry; // null for a sentinel
    csm_module_kind kind;
    void *state;         // the module's own, set by its begin step
    uint32_t flags;      // direction flags
    const char *options; // for this connection
    char *own_options;   // the connection's options text, when it gave one
    csm_error error;     // the module's own results
    csm_step_state step_state;
    csm_stack transfers;   // one record per direction, pushed when the module is created
    csm_transfer *flow[2]; // encode, decode: the records of the stack
    csm_context *context;
};

// A new module at the end of the context's list; null when there is no memory.
csm_module *csm_module_new(csm_context *context, csm_config_entry *entry, csm_module_kind kind);

struct csm_context {
    csm_list *config;
    csm_callbacks callbacks;
    csm_list *modules; // transport sentinel, modules, application sentinel
    csm_module *last_producer[2];
    csm_class last_class[2];
    int32_t client;      // the caller's client flag
    int32_t client_side; // the begin steps run are the client's
    csm_section *section;
    const csm_connection *connection;
    int32_t handshaking; // begin and end steps: output at the transport side is written at once
};

int csm_context_create(csm_context **context, csm_list *config, const csm_callbacks *callbacks,
                       const char *spec, int32_t client, csm_error *error);
void csm_context_free(csm_context *context);

// Create the context and run every module's begin step; the context is freed on failure. The
// error record's kind is the class: 1 when data is to be decoded before the first read.
int csm_client_begin(const csm_callbacks *callbacks, csm_list *config, csm_context **context,
                     const csm_connection *connection, const char *spec, int32_t client,
                     uint32_t *flags, csm_error *error);
int csm_server_begin(const csm_callbacks *callbacks, csm_list *config, csm_context **context,
                     const csm_connection *connection, const char *spec, uint32_t *flags,
                     csm_error *error);

// The output stays the runtime's until csm_take_output (or the next call in that direction). The
// class goes into error->kind. After class 1 the next call owes the rest of the previous buffer
// and takes no new one. A buffer given to decode, and those read through the callback, go back
// through the release callback once consumed; one given to encode stays the caller's.
int csm_encode(csm_context *context, csm_buffer *buffer, csm_buffer **output, csm_error *error);
int csm_decode(csm_context *context, csm_buffer *buffer, csm_buffer **output, csm_error *error);
int csm_take_output(csm_context *context, csm_buffer *output, int32_t direction, csm_error *error);

// Ends every module that handles data, running the exchanges that its end step asks for; then
// frees the context and clears the caller's word. After a failure the context is kept for abort.
int csm_end(csm_context **context, csm_error *error);
// Always frees the context; reports the first module's failure.
int csm_abort(csm_context **context, const char *text, csm_error *error);

// Moves data through the modules from list position `source` (whose output has been put into its
// neighbour's transfer record) toward `destination`, where it lands in that module's transfer
// record. Encode walks toward the transport (destination below source), decode away from it;
// decode reads through the read callback when the modules want input. The class, or -1.
int csm_pump(csm_context *context, csm_flow flow, int32_t source, int32_t destination,
             csm_error *error);
