// The runtime of one connection's modules: the context, the begin steps on either side, encode
// and decode through the stack, and the end and abort steps.
//
// The module list runs from the transport side (a sentinel) through the modules to the
// application side (another sentinel). Every step consumes its whole input, which then goes back
// to whoever made it: a module through its release step, the caller through the release callback
// (decode) or not at all (the application's buffer given to encode). Work in a walk is always
// taken nearest the destination first, so a module's output is consumed before it is asked again.
#include "asf/csm/csm.h"

#include <cstring>

namespace
{

constexpr int MAX_POSITIONS = 8; // the sentinels and the modules of one connection

struct step_flags {
    int32_t wants_input, ready, more;
};

bool flags_of(int32_t result, step_flags *flags)
{
    static constexpr step_flags table[] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    if (result < CSM_STEP_DONE || result > CSM_STEP_OUT_INPUT)
        return false;
    *flags = table[result - 1];
    return true;
}

struct positions {
    csm_module *at[MAX_POSITIONS];
    int32_t count;
};

int list_positions(const csm_context *context, positions *out)
{
    out->count = 0;
    for (csm_node *node = context->modules->first; node; node = node->next) {
        if (out->count == MAX_POSITIONS)
            return -1;
        out->at[out->count++] = static_cast<csm_module *>(node->object);
    }
    return 0;
}

const char *module_name(const csm_module *module)
{
    return module->entry ? module->entry->name : "";
}

const csm_ops *ops_of(const csm_module *module)
{
    return module->entry ? module->entry->ops : nullptr;
}

int release_by_caller(csm_context *context, csm_buffer *buffer, csm_error *error)
{
    if (!context->callbacks.release)
        return csm_set_error(error, CSM_ERR_NO_RELEASE_CB);
    const int result = context->callbacks.release(context->callbacks.user_data, buffer);
    return result < 0 ? csm_set_error(error, CSM_ERR_RELEASE_FAILED, {result}) : 0;
}

// Gives a finished-with buffer back to its producer.
int give_back(csm_context *context, csm_flow flow, csm_buffer *buffer, csm_module *from,
              csm_error *error)
{
    if (!buffer)
        return 0;
    if (!from)
        return flow == CSM_DECODE ? release_by_caller(context, buffer, error) : 0;
    const csm_ops *ops = ops_of(from);
    if (!ops)
        return csm_set_error(error, CSM_ERR_NO_PRODUCER);
    if (ops->release)
        ops->release(from->state, buffer);
    return 0;
}

int read_input(csm_context *context, csm_buffer **buffer, csm_error *error)
{
    if (!context->callbacks.read)
        return csm_set_error(error, CSM_ERR_NO_READ_CB);
    *buffer = nullptr;
    if (context->callbacks.read(context->callbacks.user_data, buffer) < 0 || !*buffer)
        return csm_set_error(error, CSM_ERR_READ_FAILED);
    return 0;
}

int write_output(csm_context *context, const csm_buffer *buffer, csm_error *error)
{
    if (!context->callbacks.write)
        return csm_set_error(error, CSM_ERR_NO_WRITE_CB);
    if (context->callbacks.write(context->callbacks.user_data, buffer) != buffer->size)
        return csm_set_error(error, CSM_ERR_SHORT_WRITE);
    return 0;
}

// During begin and end steps, what reached the transport side is written before reading.
int flush_transport(csm_context *context, csm_error *error)
{
    csm_transfer *landed =
        static_cast<csm_module *>(context->modules->first->object)->flow[CSM_ENCODE];
    csm_buffer *buffer = landed->output;
    if (!buffer)
        return 0;
    landed->output = nullptr;
    const int written = write_output(context, buffer, error);
    if (give_back(context, CSM_ENCODE, buffer, landed->producer, error) != 0 || written != 0)
        return -1;
    return 0;
}

// Releases what waits at the sentinels, before the modules that made it go away.
void drop_outputs(csm_context *context)
{
    for (csm_node *node = context->modules->first; node; node = node->next) {
        csm_module *module = static_cast<csm_module *>(node->object);
        for (const csm_flow flow : {CSM_ENCODE, CSM_DECODE}) {
            csm_transfer *transfer = module->flow[flow];
            csm_error ignored{};
            give_back(context, flow, transfer->output, transfer->producer, &ignored);
            give_back(context, flow, transfer->input, transfer->from, &ignored);
            transfer->output = transfer->input = nullptr;
        }
    }
}

// Output that a step produced without reporting it.
void discard(const csm_module *module, csm_buffer *output)
{
    const csm_ops *ops = ops_of(module);
    if (output && ops && ops->release)
        ops->release(module->state, output);
}

int call_step(csm_module *module, csm_flow flow, const csm_buffer *input, csm_buffer **output)
{
    const csm_ops *ops = ops_of(module);
    const auto step = flow == CSM_ENCODE ? ops->encode : ops->decode;
    return step ? step(module->state, input, output, &module->error)
                : csm_set_error(&module->error, CSM_ERR_NO_MODULE);
}

} // namespace

csm_module *csm_module_new(csm_context *context, csm_config_entry *entry, csm_module_kind kind)
{
    csm_module *module = static_cast<csm_module *>(csm_alloc(sizeof(csm_module)));
    if (!module)
        return nullptr;
    module->entry = entry;
    module->kind = kind;
    module->context = context;
    for (const csm_flow flow : {CSM_DECODE, CSM_ENCODE}) {
        csm_transfer *transfer = static_cast<csm_transfer *>(csm_alloc(sizeof(csm_transfer)));
        if (!transfer || csm_stack_push(&module->transfers, transfer) < 0) {
            csm_free(transfer);
            while (void *record = csm_stack_pop(&module->transfers))
                csm_free(record);
            csm_free(module);
            return nullptr;
        }
        module->flow[flow] = transfer;
    }
    if (csm_list_append(context->modules, module) != 0) {
        while (void *record = csm_stack_pop(&module->transfers))
            csm_free(record);
        csm_free(module);
        return nullptr;
    }
    return module;
}

namespace
{

void free_module(void *object)
{
    csm_module *module = static_cast<csm_module *>(object);
    while (void *record = csm_stack_pop(&module->transfers))
        csm_free(record);
    csm_free(module->own_options);
    csm_free(module);
}

} // namespace

void csm_context_free(csm_context *context)
{
    if (!context)
        return;
    if (context->modules) {
        drop_outputs(context);
        csm_list_free(context->modules, free_module);
    }
    csm_section_delete(context->section);
    csm_free(context);
}

int csm_context_create(csm_context **out, csm_list *config, const csm_callbacks *callbacks,
                       const char *spec, int32_t client, csm_error *error)
{
    *out = nullptr;
    if (!config)
        return csm_set_error(error, CSM_ERR_NO_CONFIG);
    if ((client != 1 && !spec) || (client == 1 && !callbacks))
        return csm_set_error(error, CSM_ERR_NO_SPEC);
    csm_token name;
    const char *cursor = spec ? spec : "";
    csm_next_token(&cursor, &name);
    if (name.kind == CSM_TOKEN_END)
        return csm_set_error(error, CSM_ERR_EMPTY_NAME);
    if (name.kind != CSM_TOKEN_NAME)
        return csm_set_error(error, CSM_ERR_NO_MEMORY);

    csm_context *context = static_cast<csm_context *>(csm_alloc(sizeof(csm_context)));
    if (!context)
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    context->config = config;
    if (callbacks)
        context->callbacks = *callbacks;
    context->client = client;
    context->modules = csm_list_create();
    context->section = csm_section_create();
    if (!context->modules || !context->section ||
        !csm_module_new(context, nullptr, CSM_KIND_TRANSPORT)) {
        csm_context_free(context);
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    }
    csm_config_entry *entry = csm_config_find(config, name.text);
    if (!entry) {
        csm_context_free(context);
        return csm_set_error(error, CSM_ERR_UNKNOWN_MODULE, {name.text});
    }
    if (csm_init_module(entry, context, &cursor, error) != 0) {
        csm_context_free(context);
        return -1;
    }
    if (!csm_module_new(context, nullptr, CSM_KIND_APPLICATION)) {
        csm_context_free(context);
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    }
    *out = context;
    return 0;
}

int csm_pump(csm_context *context, csm_flow flow, int32_t source, int32_t destination,
             csm_error *error)
{
    if (flow != CSM_ENCODE && flow != CSM_DECODE)
        return csm_set_error(error, CSM_ERR_DIRECTION);
    positions all;
    if (list_positions(context, &all) != 0 || source < 0 || destination < 0 ||
        source >= all.count || destination >= all.count)
        return csm_set_error(error, CSM_ERR_NO_MODULE);
    const int32_t step = flow == CSM_ENCODE ? -1 : 1;
    if ((destination - source) * step <= 0)
        return csm_set_error(error, CSM_ERR_DIRECTION);

    // The walk in its order of travel: walk[0] is the source, walk[n - 1] the destination.
    csm_module *walk[MAX_POSITIONS];
    int32_t n = 0;
    for (int32_t at = source; at != destination + step; at += step)
        walk[n++] = all.at[at];
    const uint32_t direction_flag = flow == CSM_ENCODE ? CSM_FLAG_OUT : CSM_FLAG_IN;
    csm_transfer *landing = walk[n - 1]->flow[flow];

    for (;;) {
        int32_t i = n - 2;
        while (i >= 1 && !walk[i]->flow[flow]->input && !walk[i]->flow[flow]->again)
            --i;
        if (i < 1) {
            if (flow == CSM_ENCODE)
                return CSM_CLASS_NEED_INPUT;
            for (int32_t k = 1; k < n - 1; ++k)
                if (walk[k]->step_state == CSM_ENDED)
                    return csm_set_error(error, CSM_ERR_PEER_ENDED);
            csm_buffer *input;
            if ((context->handshaking && flush_transport(context, error) != 0) ||
                read_input(context, &input, error) != 0)
                return -1;
            if (n == 2) {
                landing->output = input;
                landing->producer = nullptr;
                return CSM_CLASS_DONE;
            }
            walk[1]->flow[flow]->input = input;
            walk[1]->flow[flow]->from = nullptr;
            continue;
        }

        csm_module *module = walk[i];
        csm_transfer *transfer = module->flow[flow];
        csm_buffer *input = transfer->input;
        csm_module *from = transfer->from;
        transfer->input = nullptr;
        transfer->from = nullptr;
        csm_transfer *next = i + 1 == n - 1 ? landing : walk[i + 1]->flow[flow];

        if (module->step_state == CSM_ENDED) {
            give_back(context, flow, input, from, error);
            return csm_set_error(error, CSM_ERR_PEER_ENDED);
        }
        if (module->step_state == CSM_NEW || !(module->flags & direction_flag)) {
            transfer->again = 0;
            if (next == landing) {
                landing->output = input;
                landing->producer = from;
                return CSM_CLASS_DONE;
            }
            next->input = input;
            next->from = from;
            continue;
        }

        module->error = {};
        csm_buffer *output = nullptr;
        const int failed = call_step(module, flow, input, &output);
        if (give_back(context, flow, input, from, error) != 0)
            return -1;
        int32_t result = module->error.kind;
        if (failed) {
            if (module->error.code != CSM_MODULE_CLOSING) {
                discard(module, output);
                if (module->error.code == CSM_ERR_WOULD_BLOCK)
                    return csm_set_error(error, CSM_ERR_WOULD_BLOCK);
                return csm_map_module_error(error, &module->error);
            }
            for (int32_t k = i + 1; k < n - 1; ++k)
                if (walk[k]->step_state != CSM_ENDED &&
                    (walk[k]->flags & (CSM_FLAG_OUT | CSM_FLAG_IN)))
                    return csm_set_error(error, CSM_ERR_CANNOT_SKIP);
            for (int32_t k = i; k < n - 1; ++k)
                walk[k]->step_state = CSM_ENDED;
            result = CSM_STEP_OUT_INPUT;
        }
        step_flags flags;
        if (!flags_of(result, &flags)) {
            discard(module, output);
            return csm_set_error(error, CSM_ERR_STEP_RESULT, {module_name(module), result});
        }
        transfer->wants_input = flags.wants_input;
        transfer->ready = flags.ready;
        transfer->more = flags.more;
        // Asked again only after it gave something, so a module cannot keep the walk going.
        transfer->again = result == CSM_STEP_AGAIN && output && !failed;
        if (!flags.ready || !output) {
            discard(module, output);
            continue;
        }
        if (next == landing) {
            landing->output = output;
            landing->producer = module;
            for (int32_t k = 1; k < n - 1; ++k)
                if (walk[k]->flow[flow]->again)
                    return CSM_CLASS_MORE_OUTPUT;
            return CSM_CLASS_DONE;
        }
        next->input = output;
        next->from = module;
    }
}

namespace
{

int position_of(const csm_context *context, const csm_module *module)
{
    int32_t at = 0;
    for (csm_node *node = context->modules->first; node; node = node->next, ++at)
        if (node->object == module)
            return at;
    return -1;
}

// Sends a begin or end step's output toward the transport and writes it.
int send_out(csm_context *context, int32_t at, csm_module *module, csm_buffer *output,
             csm_error *error)
{
    csm_module *transport = static_cast<csm_module *>(context->modules->first->object);
    if (at == 1) {
        transport->flow[CSM_ENCODE]->output = output;
        transport->flow[CSM_ENCODE]->producer = module;
    } else {
        positions all;
        list_positions(context, &all);
        all.at[at - 1]->flow[CSM_ENCODE]->input = output;
        all.at[at - 1]->flow[CSM_ENCODE]->from = module;
        if (csm_pump(context, CSM_ENCODE, at, 0, error) < 0)
            return -1;
    }
    return flush_transport(context, error);
}

// Reads what the peer sent and decodes it up to the module at `at`: the input of its next step.
int receive_in(csm_context *context, int32_t at, csm_buffer **input, csm_module **from,
               csm_error *error)
{
    if (csm_pump(context, CSM_DECODE, 0, at, error) < 0)
        return -1;
    positions all;
    list_positions(context, &all);
    csm_transfer *landed = all.at[at]->flow[CSM_DECODE];
    *input = landed->output;
    *from = landed->producer;
    landed->output = nullptr;
    landed->producer = nullptr;
    return 0;
}

// Runs one module's begin or end step until it needs nothing more from the peer.
enum class phase { begin, end };
int run_exchange(csm_context *context, csm_module *module, phase which, bool *data_follows,
                 csm_error *error)
{
    const int32_t at = position_of(context, module);
    const csm_ops *ops = ops_of(module);
    const bool client = context->client_side != 0;
    csm_buffer *input = nullptr;
    csm_module *from = nullptr;
    bool sent = false;
    if (which == phase::begin && !client && receive_in(context, at, &input, &from, error) != 0)
        return -1;
    for (;;) {
        module->error = {};
        csm_buffer *output = nullptr;
        int failed;
        if (which == phase::end) {
            failed = ops->end ? ops->end(module->state, input, &output, &module->error) : 0;
            if (!ops->end)
                module->error.kind = CSM_STEP_DONE;
        } else {
            const auto begin = client ? ops->client_begin : ops->server_begin;
            failed = begin ? begin(&module->state, module->entry->value, context->connection, input,
                                   &output, context->client, module->options, &module->error)
                           : csm_set_error(&module->error, CSM_ERR_NO_MODULE);
        }
        if (give_back(context, CSM_DECODE, input, from, error) != 0)
            return -1;
        input = nullptr;
        step_flags flags;
        if (failed || !flags_of(module->error.kind, &flags)) {
            discard(module, output);
            return failed ? csm_map_module_error(error, &module->error)
                          : csm_set_error(error, CSM_ERR_STEP_RESULT,
                                          {module_name(module), module->error.kind});
        }
        if (module->error.kind == CSM_STEP_AGAIN && which == phase::begin) {
            // The module holds data of the peer's: the first decode asks it before reading.
            module->flow[CSM_DECODE]->again = 1;
            *data_follows = true;
        }
        if (flags.ready && output) {
            if (send_out(context, at, module, output, error) != 0)
                return -1;
            sent = true;
        } else {
            discard(module, output);
        }
        if (!flags.wants_input)
            return 0;
        if (which == phase::begin && client && !sent)
            return csm_set_error(error, CSM_ERR_INPUT_FIRST);
        if (receive_in(context, at, &input, &from, error) != 0)
            return -1;
    }
}

// Every module that still holds a state of its own is told to drop it.
int abort_modules(csm_context *context, const char *text, csm_error *error)
{
    int result = 0;
    drop_outputs(context);
    for (csm_node *node = context->modules->first; node; node = node->next) {
        csm_module *module = static_cast<csm_module *>(node->object);
        const csm_ops *ops = ops_of(module);
        if (!ops || !module->state) // a module that ended through a failing step still has one
            continue;
        module->error = {};
        if (ops->abort && ops->abort(module->state, text, &module->error) != 0 && result == 0)
            result = csm_map_module_error(error, &module->error);
        module->state = nullptr;
        module->step_state = CSM_ENDED;
    }
    return result;
}

int begin(const csm_callbacks *callbacks, csm_list *config, csm_context **out,
          const csm_connection *connection, const char *spec, int32_t client, bool client_side,
          uint32_t *flags, csm_error *error)
{
    *out = nullptr;
    *flags = 0;
    csm_context *context;
    if (csm_context_create(&context, config, callbacks, spec, client, error) != 0)
        return -1;
    context->connection = connection;
    context->client_side = client_side;
    context->handshaking = 1;
    bool data_follows = false;
    uint32_t stack_flags = 0;
    for (csm_node *node = context->modules->first; node; node = node->next) {
        csm_module *module = static_cast<csm_module *>(node->object);
        if (module->kind != CSM_KIND_MODULE)
            continue;
        if (run_exchange(context, module, phase::begin, &data_follows, error) != 0) {
            csm_error ignored{};
            abort_modules(context, "The connection's modules could not begin.\n", &ignored);
            csm_context_free(context);
            return -1;
        }
        module->step_state = CSM_BEGUN;
        uint32_t query = CSM_FLAG_OUT | CSM_FLAG_IN;
        const csm_ops *ops = ops_of(module);
        if (ops->query_flags && ops->query_flags(module->state, &query) != 0)
            query = CSM_FLAG_OUT | CSM_FLAG_IN; // a module that cannot tell handles both
        module->flags = query & (CSM_FLAG_OUT | CSM_FLAG_IN);
        stack_flags |=
            (query & ~CSM_FLAG_OPTIONAL) | (query & CSM_FLAG_OPTIONAL & module->entry->flags);
    }
    context->handshaking = 0;
    *flags = stack_flags;
    error->kind = data_follows ? CSM_CLASS_MORE_OUTPUT : CSM_CLASS_DONE;
    *out = context;
    return 0;
}

int transform(csm_context *context, csm_flow flow, csm_buffer *buffer, csm_buffer **output,
              csm_error *error)
{
    *output = nullptr;
    if (!context)
        return csm_set_error(error, CSM_ERR_NO_CONTEXT);
    if (csm_section_enter(context->section) != 0)
        return csm_set_error(error, CSM_ERR_LOCK);
    positions all;
    list_positions(context, &all);
    const int32_t source = flow == CSM_ENCODE ? all.count - 1 : 0;
    const int32_t destination = flow == CSM_ENCODE ? 0 : all.count - 1;
    csm_transfer *landing = all.at[destination]->flow[flow];
    // An output that the caller did not take goes back now rather than being lost.
    csm_error ignored{};
    give_back(context, flow, landing->output, landing->producer, &ignored);
    landing->output = nullptr;
    landing->producer = nullptr;

    // After class 1 the stack still owes output for the previous buffer.
    if (context->last_class[flow] != CSM_CLASS_MORE_OUTPUT && buffer) {
        csm_transfer *first = all.at[source - (flow == CSM_ENCODE ? 1 : -1)]->flow[flow];
        first->input = buffer;
        first->from = nullptr;
    }
    const int result = csm_pump(context, flow, source, destination, error);
    if (result < 0) {
        context->last_class[flow] = CSM_CLASS_DONE;
        csm_section_leave(context->section);
        return -1;
    }
    *output = landing->output;
    context->last_producer[flow] = landing->producer;
    context->last_class[flow] = static_cast<csm_class>(result);
    error->kind = result;
    csm_section_leave(context->section);
    return 0;
}

} // namespace

int csm_client_begin(const csm_callbacks *callbacks, csm_list *config, csm_context **context,
                     const csm_connection *connection, const char *spec, int32_t client,
                     uint32_t *flags, csm_error *error)
{
    return begin(callbacks, config, context, connection, spec, client, true, flags, error);
}

int csm_server_begin(const csm_callbacks *callbacks, csm_list *config, csm_context **context,
                     const csm_connection *connection, const char *spec, uint32_t *flags,
                     csm_error *error)
{
    return begin(callbacks, config, context, connection, spec, 0, false, flags, error);
}

int csm_encode(csm_context *context, csm_buffer *buffer, csm_buffer **output, csm_error *error)
{
    return transform(context, CSM_ENCODE, buffer, output, error);
}

int csm_decode(csm_context *context, csm_buffer *buffer, csm_buffer **output, csm_error *error)
{
    return transform(context, CSM_DECODE, buffer, output, error);
}

int csm_take_output(csm_context *context, csm_buffer *output, int32_t direction, csm_error *error)
{
    if (!context)
        return csm_set_error(error, CSM_ERR_NO_CONTEXT);
    if (direction != CSM_ENCODE && direction != CSM_DECODE)
        return csm_set_error(error, CSM_ERR_LOCK);
    csm_module *end = static_cast<csm_module *>(
        (direction == CSM_ENCODE ? context->modules->first : context->modules->last)->object);
    csm_transfer *landing = end->flow[direction];
    if (!output || landing->output != output)
        return csm_set_error(error, CSM_ERR_NO_OUTPUT);
    landing->output = nullptr;
    csm_module *producer = landing->producer;
    landing->producer = nullptr;
    return give_back(context, static_cast<csm_flow>(direction), output, producer, error);
}

int csm_end(csm_context **slot, csm_error *error)
{
    csm_context *context = *slot;
    if (!context)
        return csm_set_error(error, CSM_ERR_NO_CONTEXT);
    drop_outputs(context);
    context->handshaking = 1;
    for (csm_node *node = context->modules->last; node; node = node->previous) {
        csm_module *module = static_cast<csm_module *>(node->object);
        if (module->kind != CSM_KIND_MODULE || module->step_state != CSM_BEGUN ||
            !(module->flags & (CSM_FLAG_OUT | CSM_FLAG_IN)))
            continue;
        if (run_exchange(context, module, phase::end, nullptr, error) != 0) {
            context->handshaking = 0;
            return -1;
        }
        module->step_state = CSM_ENDED;
        module->state = nullptr;
    }
    *slot = nullptr;
    // Modules that handle no data still hold a state of their own.
    csm_error ignored{};
    abort_modules(context, "The connection has ended.\n", &ignored);
    csm_context_free(context);
    return 0;
}

int csm_abort(csm_context **slot, const char *text, csm_error *error)
{
    csm_context *context = *slot;
    if (!context)
        return csm_set_error(error, CSM_ERR_NO_CONTEXT);
    *slot = nullptr;
    const int result = abort_modules(context, text, error);
    csm_context_free(context);
    return result;
}
