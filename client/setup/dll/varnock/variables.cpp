// Installer variables, which the engine and the custom-action libraries of one process share.
#include "client/setup/dll/common/c_src/lists/hlink.h"
#include "client/setup/dll/common/c_src/memory/cmem.h"
#include "client/setup/dll/varnock/setup_error.h"
#include "client/setup/dll/varnock/text.h"
#include "client/setup/dll/varnock/varnock.h"

#include <map>
#include <new>
#include <string>

namespace
{

// Passes that one variable gets over a text. Only values that lead round in a circle use them up,
// and counting per variable lets the others have their turn afterwards.
constexpr int max_passes = 32;

struct VariableEntry {
    VariableEntry *prev;
    VariableEntry *next;
    char name[variable_name_size];
    char value[variable_value_size];
};

DLink *variables;

int report_no_memory()
{
    setup_error_box("SETUP_DLL_MEM_VL");
    return 0;
}

VariableEntry *find_variable(const char *name)
{
    dlink_ensure<VariableEntry>(variables);
    return dlink_find<VariableEntry>(
        variables, [&](const VariableEntry &variable) { return same_text(variable.name, name); });
}

// One pass: replaces every occurrence of the name, without looking into the values put in.
void substitute(const VariableEntry &variable, std::string &text, size_t limit)
{
    const std::string_view name = variable.name, value = variable.value;
    for (size_t at = text.find(name); at < limit; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    text.resize(std::min(text.size(), limit));
}

std::string with_variables_replaced(std::string text)
{
    // A text that is longer already shows that its buffer is, too.
    const size_t limit = std::max(text.size(), string_buffer_size - 1);
    std::map<const VariableEntry *, int> passes;
    const auto is_due = [&](const VariableEntry &variable) {
        return variable.name[0] != '\0' && text.find(variable.name) != text.npos &&
               passes[&variable] < max_passes;
    };
    while (const auto *variable = dlink_find<VariableEntry>(variables, is_due)) {
        substitute(*variable, text, limit);
        passes[variable]++;
    }
    return text;
}

} // namespace

int __stdcall DLLSetVariable(const char *name, const char *value)
{
    VariableEntry *variable = find_variable(name);
    if (!variable) {
        if (!variables || !(variable = cmem_new<VariableEntry>()))
            return report_no_memory();
        copy_text(variable->name, name);
        dlink_append(variables, variable);
    }
    copy_text(variable->value, value);
    return 1;
}

int __stdcall DLLGetVariable(const char *name, char *buffer, int size)
{
    const VariableEntry *variable = find_variable(name);
    return variable ? copy_text(buffer, size, variable->value) : variable_not_found;
}

int __stdcall DLLDeleteVariable(const char *name)
{
    VariableEntry *variable = find_variable(name);
    if (!variable)
        return 0;
    dlink_delete(variables, variable, true, nullptr);
    return 1;
}

int __stdcall DLLReplaceVariables(char *text)
try {
    if (!dlink_ensure<VariableEntry>(variables))
        return report_no_memory();
    // On a copy: the caller's buffer has to hold the result, not every step on the way.
    if (text)
        std::strcpy(text, with_variables_replaced(text).c_str());
    return 1;
} catch (const std::bad_alloc &) {
    return report_no_memory();
}
