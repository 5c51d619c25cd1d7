// Loading a configured module when a connection first uses it: the built-in table, the module's
// library and its csm_init, the check of the ops table it fills, and the module's place in the
// connection's list.
//
// A loaded entry is shared by every later connection; one whose loading failed stays refused.
#include "asf/csm/csm.h"

#include <mutex>
#include <strings.h>

const csm_builtin csm_builtins[] = {
    {nullptr, nullptr},
};

int csm_find_builtin(csm_config_entry *entry)
{
    for (const csm_builtin *row = csm_builtins; row->name; ++row)
        if (strcasecmp(row->name, entry->name) == 0) {
            entry->init = row->init;
            return 0;
        }
    return -1;
}

int csm_load_module(const char *path, csm_init_fn *init, void **library, csm_error *error)
{
    *init = nullptr;
    *library = nullptr;
    if (!path)
        return csm_set_error(error, CSM_ERR_NO_LIBRARY);
    csm_init_fn entry = nullptr;
    void *handle = csm_dlopen(path, &entry);
    if (!handle)
        return csm_set_error(error, CSM_ERR_NOT_LOADABLE, {path});
    if (!entry) {
        csm_dlclose(handle);
        return csm_set_error(error, CSM_ERR_NO_INIT, {path});
    }
    *init = entry;
    *library = handle;
    return 0;
}

namespace
{

int load_entry(csm_config_entry *entry, csm_error *error)
{
    if (!entry->init &&
        csm_load_module(entry->library, &entry->init, &entry->library_handle, error) != 0)
        return -1;
    entry->ops = static_cast<csm_ops *>(csm_alloc(sizeof(csm_ops)));
    if (!entry->ops)
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    csm_error module_error{};
    if (entry->init(&entry->value, &csm_services_table, entry->ops, entry->argument, &entry->flags,
                    &module_error) != 0) {
        csm_map_module_error(error, &module_error);
        entry->value = nullptr; // terminate is not called for a module that did not start
        return -1;
    }
    if (entry->ops->version > 1) {
        // Nothing of a table of another layout can be called, not even terminate.
        csm_set_error(error, CSM_ERR_OPS_VERSION, {entry->ops->version, entry->name});
        csm_free(entry->ops);
        entry->ops = nullptr;
        return -1;
    }
    return 0;
}

// The options text that may follow the name: `, "text"`.
int take_options(csm_module *module, const char **spec, csm_error *error)
{
    if (!spec || !*spec)
        return 0;
    csm_token token;
    csm_next_token(spec, &token);
    if (token.kind == CSM_TOKEN_END)
        return 0;
    if (token.kind == CSM_TOKEN_COMMA)
        csm_next_token(spec, &token);
    else
        token.kind = CSM_TOKEN_BAD;
    if (token.kind != CSM_TOKEN_STRING)
        return csm_set_error(error, CSM_ERR_OPTIONS);
    module->own_options = csm_strdup(token.text);
    if (!module->own_options)
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    module->options = module->own_options;
    csm_next_token(spec, &token);
    return token.kind == CSM_TOKEN_END ? 0 : csm_set_error(error, CSM_ERR_OPTIONS);
}

} // namespace

int csm_init_module(csm_config_entry *entry, csm_context *context, const char **spec,
                    csm_error *error)
{
    if (entry->stacked) {
        // The connection's options reach the first member; the rest use their own.
        for (csm_node *node = entry->stacked->first; node; node = node->next)
            if (csm_init_module(static_cast<csm_config_entry *>(node->object), context,
                                node == entry->stacked->first ? spec : nullptr, error) != 0)
                return -1;
        return 0;
    }
    if (csm_list_count(context->modules) > 1)
        return csm_set_error(error, CSM_ERR_GENERAL, {1});
    // Connections of several threads may be the first to use one entry.
    static std::mutex load_lock;
    std::unique_lock loading(load_lock);
    if (entry->load_state == CSM_LOAD_FAILED)
        return csm_set_error(error, CSM_ERR_NOT_LOADABLE,
                             {entry->library ? entry->library : entry->name});
    if (entry->load_state == CSM_NOT_LOADED) {
        if (load_entry(entry, error) != 0) {
            entry->load_state = CSM_LOAD_FAILED;
            return -1;
        }
        entry->load_state = CSM_LOADED;
    }
    loading.unlock();
    csm_module *module = csm_module_new(context, entry, CSM_KIND_MODULE);
    if (!module)
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    module->options = entry->options;
    return take_options(module, spec, error);
}
