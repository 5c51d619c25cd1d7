// The reader of concsm.cfg, the list of modules and stacks that it declares, and the freeing of
// that list (which terminates the modules that were loaded from it).
//
// One line is one definition, `name("library", "argument", "options")`, or one stack, `name a b`
// of names defined above. A line longer than the reader's buffer is a syntax error of its own
// line, never read as two.
#include "asf/csm/csm.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace
{

bool is_name_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

int compare_name(void *object, const void *key)
{
    return strcasecmp(static_cast<csm_config_entry *>(object)->name,
                      static_cast<const char *>(key));
}

void free_entry(void *object)
{
    csm_config_entry *entry = static_cast<csm_config_entry *>(object);
    csm_free(entry->library);
    csm_free(entry->argument);
    csm_free(entry->options);
    if (entry->ops && entry->value && entry->ops->terminate)
        entry->ops->terminate(entry->value);
    csm_free(entry->ops);
    if (entry->library_handle)
        csm_dlclose(entry->library_handle);
    csm_list_free(entry->stacked, [](void *) {}); // the members belong to the list
    csm_free(entry);
}

// An empty string stands for an absent text.
csm_parse_result set_text(char **slot, const char *text)
{
    if (!*text)
        return CSM_PARSE_OK;
    *slot = csm_strdup(text);
    return *slot ? CSM_PARSE_OK : CSM_PARSE_NO_MEMORY;
}

} // namespace

void csm_next_token(const char **cursor, csm_token *token)
{
    const char *at = *cursor;
    token->text[0] = '\0';
    while (*at == ' ' || *at == '\t')
        ++at;
    if (*at == '\0' || *at == '#') {
        token->kind = CSM_TOKEN_END;
        *cursor = at + std::strlen(at);
        return;
    }
    size_t kept = 0;
    if (*at == '"') {
        for (++at; *at != '"'; ++at) {
            if (*at == '\\' && at[1])
                ++at;
            if (*at == '\0') {
                token->kind = CSM_TOKEN_BAD; // not closed
                *cursor = at;
                return;
            }
            if (kept < CSM_STRING_SIZE - 1)
                token->text[kept++] = *at;
        }
        token->kind = CSM_TOKEN_STRING;
        token->text[kept] = '\0';
        *cursor = at + 1;
        return;
    }
    if (is_name_char(*at)) {
        for (; is_name_char(*at); ++at)
            if (kept < CSM_NAME_SIZE - 1)
                token->text[kept++] = *at;
        token->kind = CSM_TOKEN_NAME;
        token->text[kept] = '\0';
        *cursor = at;
        return;
    }
    switch (*at) {
    case '(':
        token->kind = CSM_TOKEN_OPEN;
        break;
    case ')':
        token->kind = CSM_TOKEN_CLOSE;
        break;
    case ',':
        token->kind = CSM_TOKEN_COMMA;
        break;
    default:
        token->kind = CSM_TOKEN_BAD;
        break;
    }
    *cursor = at + 1;
}

csm_config_entry *csm_config_entry_new(const char *name)
{
    csm_config_entry *entry = static_cast<csm_config_entry *>(csm_alloc(sizeof(csm_config_entry)));
    if (entry)
        std::snprintf(entry->name, sizeof entry->name, "%s", name);
    return entry;
}

csm_config_entry *csm_config_find(csm_list *list, const char *name)
{
    return static_cast<csm_config_entry *>(csm_list_find(list, compare_name, name));
}

csm_parse_result csm_parse_args(const char **cursor, csm_config_entry *entry)
{
    char **slots[] = {&entry->library, &entry->argument, &entry->options};
    csm_token token;
    csm_next_token(cursor, &token);
    if (token.kind == CSM_TOKEN_CLOSE)
        return CSM_PARSE_OK;
    for (size_t n = 0;; ++n) {
        if (token.kind != CSM_TOKEN_STRING || n == std::size(slots))
            return CSM_PARSE_SYNTAX;
        if (const csm_parse_result result = set_text(slots[n], token.text))
            return result;
        csm_next_token(cursor, &token);
        if (token.kind == CSM_TOKEN_CLOSE)
            return CSM_PARSE_OK;
        if (token.kind != CSM_TOKEN_COMMA)
            return CSM_PARSE_SYNTAX;
        csm_next_token(cursor, &token);
    }
}

csm_parse_result csm_add_stacked(csm_list *list, csm_config_entry *stack, const char *name)
{
    csm_config_entry *member = csm_config_find(list, name);
    if (!member)
        return CSM_PARSE_UNKNOWN_MEMBER;
    if (!stack->stacked && !(stack->stacked = csm_list_create()))
        return CSM_PARSE_NO_MEMORY;
    return csm_list_append(stack->stacked, member) == 0 ? CSM_PARSE_OK : CSM_PARSE_NO_MEMORY;
}

csm_parse_result csm_parse_line(csm_list *list, const char *line)
{
    const char *cursor = line;
    csm_token token;
    csm_next_token(&cursor, &token);
    if (token.kind == CSM_TOKEN_END)
        return CSM_PARSE_OK;
    if (token.kind != CSM_TOKEN_NAME)
        return CSM_PARSE_SYNTAX;
    if (csm_config_find(list, token.text))
        return CSM_PARSE_DEFINED;

    csm_config_entry *entry = csm_config_entry_new(token.text);
    if (!entry)
        return CSM_PARSE_NO_MEMORY;
    csm_parse_result result = CSM_PARSE_OK;
    csm_next_token(&cursor, &token);
    if (token.kind == CSM_TOKEN_OPEN) {
        result = csm_parse_args(&cursor, entry);
        if (result == CSM_PARSE_OK) {
            csm_next_token(&cursor, &token);
            if (token.kind == CSM_TOKEN_COMMA)
                csm_next_token(&cursor, &token);
            if (token.kind != CSM_TOKEN_END)
                result = CSM_PARSE_DEFINED;
        }
        if (result == CSM_PARSE_OK && !entry->library && csm_find_builtin(entry) != 0)
            result = CSM_PARSE_NO_LIBRARY;
    } else if (token.kind == CSM_TOKEN_END) {
        result = CSM_PARSE_ALONE;
    } else {
        while (result == CSM_PARSE_OK && token.kind != CSM_TOKEN_END) {
            if (token.kind == CSM_TOKEN_NAME)
                result = csm_add_stacked(list, entry, token.text);
            else if (token.kind != CSM_TOKEN_COMMA)
                result = token.kind == CSM_TOKEN_BAD ? CSM_PARSE_SYNTAX : CSM_PARSE_DEFINED;
            csm_next_token(&cursor, &token);
        }
        if (result == CSM_PARSE_OK && !entry->stacked)
            result = CSM_PARSE_ALONE;
    }
    if (result == CSM_PARSE_OK && csm_list_append(list, entry) != 0)
        result = CSM_PARSE_NO_MEMORY;
    if (result != CSM_PARSE_OK)
        free_entry(entry);
    return result;
}

int csm_parse_config(csm_list *list, csm_line_reader reader, void *state, csm_error *error)
{
    char line[CSM_LINE_SIZE + 3]; // room for CR, LF and the terminator
    for (int32_t number = 1;; ++number) {
        const int got = reader(state, line, sizeof line, error);
        if (got < 0 && error->code == CSM_ERR_SYNTAX)
            return csm_set_error(error, CSM_ERR_SYNTAX, {number}); // an over-long line
        if (got <= 0)
            return got;
        switch (const csm_parse_result result = csm_parse_line(list, line)) {
        case CSM_PARSE_OK:
            break;
        case CSM_PARSE_SYNTAX:
            return csm_set_error(error, CSM_ERR_SYNTAX, {number});
        case CSM_PARSE_DEFINED:
            return csm_set_error(error, CSM_ERR_NAME_DEFINED, {number});
        case CSM_PARSE_ALONE:
            return csm_set_error(error, CSM_ERR_NAME_ALONE, {number});
        case CSM_PARSE_NO_LIBRARY:
            return csm_set_error(error, CSM_ERR_NO_LIBRARY_OR_BUILTIN, {number});
        case CSM_PARSE_NO_MEMORY:
            return csm_set_error(error, CSM_ERR_NO_MEMORY);
        default:
            return csm_set_error(error, CSM_ERR_PARSER, {int32_t{result}, number});
        }
    }
}

int csm_validate_config(csm_list *list, csm_error *error)
{
    for (csm_node *node = list->first; node; node = node->next) {
        csm_config_entry *entry = static_cast<csm_config_entry *>(node->object);
        if (!entry->name[0])
            return csm_set_error(error, CSM_ERR_ENTRY_NO_NAME);
        if (entry->stacked) {
            if (csm_list_find(entry->stacked, compare_name, entry->name))
                return csm_set_error(error, CSM_ERR_STACK_OF_ITSELF, {entry->name});
        } else if (!entry->library && !entry->init) {
            return csm_set_error(error, CSM_ERR_ENTRY_NO_LOADER, {entry->name});
        }
    }
    return 0;
}

void *csm_open_config(const char *path)
{
    return std::fopen(path, "rt");
}

void csm_close_config(void *file)
{
    std::fclose(static_cast<FILE *>(file));
}

int csm_read_line(void *file, char *line, size_t size, csm_error *error)
{
    FILE *stream = static_cast<FILE *>(file);
    if (!std::fgets(line, static_cast<int>(size), stream))
        return 0;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] != '\n' && !std::feof(stream)) {
        // Longer than the buffer: the rest of the line goes with it.
        for (int c = std::fgetc(stream); c != EOF && c != '\n'; c = std::fgetc(stream)) {
        }
        return csm_set_error(error, CSM_ERR_SYNTAX, {0});
    }
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length > CSM_LINE_SIZE)
        return csm_set_error(error, CSM_ERR_SYNTAX, {0});
    return 1;
}

int csm_read_config(csm_list **out, const char *path, csm_error *error)
{
    *out = nullptr;
    void *file = csm_open_config(path);
    if (!file)
        return csm_set_error(error, CSM_ERR_CONFIG_OPEN, {path});
    csm_list *list = csm_list_create();
    if (!list) {
        csm_close_config(file);
        return csm_set_error(error, CSM_ERR_NO_MEMORY);
    }
    const int parsed = csm_parse_config(list, csm_read_line, file, error);
    csm_close_config(file);
    if (parsed != 0 || csm_validate_config(list, error) != 0) {
        csm_error ignored{};
        csm_config_free(list, &ignored);
        return -1;
    }
    *out = list;
    return 0;
}

int csm_config_free(csm_list *list, csm_error *)
{
    csm_list_free(list, free_entry);
    return 0;
}
