// Each thread keeps a stack of values for every known variable. Nothing is ever popped or freed,
// so a text that env_get has returned from a stack stays valid.
#include "clientrt/environment.h"

#include "clientrt/client_context.h"
#include "clientrt/env_file.h"
#include "clientrt/env_variables.h"
#include "clientrt/host.h"
#include "oslib/tls_block.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

struct env_value {
    const char *text; // null, or stored right after this node
    env_value *next;
};

struct env_row {
    const env_variable *variable;
    env_value *stack; // empty while the default holds
    bool from_file;   // an environment file gave a value
};

namespace
{

constexpr size_t ROW_COUNT = std::size(env_known_variables);
constexpr int READ_ACCESS = 4;

constexpr const char *locale_categories[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC",
                                             "LC_TIME"};

env_row *find_row(std::string_view name)
{
    if (tls_block.env_table)
        for (env_row &row : std::span(tls_block.env_table, ROW_COUNT))
            if (name == row.variable->name)
                return &row;
    return nullptr;
}

const char *current_value(const env_row &row)
{
    return row.stack ? row.stack->text : row.variable->default_value;
}

// Throws std::bad_alloc.
void push(env_row &row, const char *text)
{
    const size_t size = text ? std::strlen(text) + 1 : 0;
    auto *node = static_cast<env_value *>(operator new(sizeof(env_value) + size));
    node->text = text ? std::strcpy(reinterpret_cast<char *>(node + 1), text) : nullptr;
    node->next = row.stack;
    row.stack = node;
}

int dbnls_level(const char *value)
{
    const std::string_view text = value ? value : "";
    return text == "1" ? 1 : text == "2" ? 2 : 0;
}

bool is_set(const char *value)
{
    return value && *value;
}

bool is_language_setting(std::string_view name)
{
    return name == "DBNLS" || name == "LANG" || std::ranges::count(locale_categories, name) > 0;
}

bool is_ignored(const std::string &name)
{
    const char *list = std::getenv("ENVIGNORE");
    return list && (':' + std::string(list) + ':').find(':' + name + ':') != std::string::npos;
}

// True when the file switches native-language support on.
bool apply_file(const std::string &path)
{
    bool native_language = false;
    for (const auto &[name, value] : env_file_read(path)) {
        env_row *row = find_row(name);
        if (!row || is_ignored(name) || (value.empty() && is_language_setting(name)))
            continue;
        push(*row, value.c_str());
        row->from_file = true;
        if (name == "DBNLS" && dbnls_level(value.c_str()) != 0)
            native_language = true;
    }
    return native_language;
}

std::string product_file()
{
    const char *dir = std::getenv("DUDODAZAVUD");
    if (!dir)
        dir = find_row("DUDODAZAVUD")->variable->default_value;
    return std::string(dir) + PATH_SEPARATOR + "etc/delvanta.rc";
}

std::string user_file()
{
    const std::string home = user_home_dir();
    return (home.empty() ? home : home + PATH_SEPARATOR) + ".delvanta";
}

// Gives every locale category that has no value of its own the value of LANG.
void apply_language_defaults()
{
    const char *language = std::getenv("LANG");
    if (!is_set(language))
        language = current_value(*find_row("LANG"));
    const std::string fallback = is_set(language) ? language : "en_US.819";

    for (const char *name : locale_categories) {
        env_row &row = *find_row(name);
        const char *own = std::getenv(name);
        if (is_set(own) || !row.from_file)
            push(row, fallback.c_str());
        if (own && !*own) // it would hide the choice
            env_put(name, current_value(row));
    }
}

// When memory runs out there is either no table, and the next call tries again, or a table with
// what has been read so far.
void env_init()
{
    // Creating the context looks settings up, and so may already have built the table.
    if (tls_block.env_table || !client_ctx_get() || tls_block.env_table)
        return;
    try {
        tls_block.env_table = new env_row[ROW_COUNT]{};
        for (size_t i = 0; i < ROW_COUNT; i++)
            tls_block.env_table[i].variable = &env_known_variables[i];

        bool native_language = dbnls_level(std::getenv("DBNLS")) != 0;
        native_language |= apply_file(product_file());
        native_language |= apply_file(user_file());
        if (native_language)
            apply_language_defaults();
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

const char *env_get(const char *name)
{
    env_init();
    tls_block.env_status = name ? 0 : ENV_NULL_NAME;
    if (!name)
        return nullptr;
    if (const char *value = std::getenv(name))
        return value;
    if (const env_row *row = find_row(name))
        return current_value(*row);
    tls_block.env_status = ENV_UNKNOWN_NAME;
    return nullptr;
}

const char *env_get_alt(const char *name)
{
    return env_get(name);
}

int32_t env_push_value(const char *name, const char *value)
{
    if (!name)
        return ENV_NULL_NAME;
    env_init();
    env_row *row = find_row(name);
    if (!row)
        return ENV_UNKNOWN_NAME;
    try {
        push(*row, value);
        return 0;
    } catch (const std::bad_alloc &) {
        return ENV_NO_MEMORY;
    }
}

int32_t env_put(const char *name, const char *value)
{
    if (!name || !value)
        return ENV_NO_MEMORY;
    const size_t size = std::strlen(name) + std::strlen(value) + sizeof "=";
    auto *assignment = static_cast<char *>(std::malloc(size));
    if (!assignment)
        return ENV_NO_MEMORY;
    std::snprintf(assignment, size, "%s=%s", name, value);
    if (putenv(assignment) == 0)
        return 0; // putenv may keep the string itself
    std::free(assignment);
    return ENV_NO_MEMORY;
}

int env_dbnls()
{
    return dbnls_level(env_get("DBNLS"));
}

int file_readable(const char *path)
{
    return cvt_access(path, READ_ACCESS) == 0;
}
