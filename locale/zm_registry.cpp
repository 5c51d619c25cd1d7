// The registry file is text: "name number" for each code set, anything after the number ignored,
// and comment lines that begin with "#". It is read with the C runtime's functions, not the hooks.
#include "locale/zm_registry.h"

#include "locale/zm_builtin_codesets.h"
#include "locale/zm_crt_file.h"
#include "locale/zm_data_file.h"
#include "locale/zm_memory.h"
#include "locale/zm_text.h"

#include <optional>
#include <utility>

namespace
{

using codeset_name = zm_text<ZM_MAX_CODESET_NAME_LENGTH>; // in lower case

struct zm_registry_entry {
    codeset_name name;
    uint16_t number;
    zm_registry_entry *next;
};

zm_registry_entry *cache; // in file order
bool use_builtin_table;

class registry_file
{
public:
    explicit registry_file(const char *path)
        : file_(path ? zm_crt_fopen(path, "r")
                     : zm_open_data_file_crt(nullptr, "registry", ZM_REGISTRY_SUBDIRECTORY,
                                             ZM_REGISTRY_VERSION))
    {
        if (file_)
            advance();
    }

    bool is_open() const { return file_ != nullptr; }

    // Nothing at the end of the list. A name that is too long, or that the file ends in, also ends
    // it.
    std::optional<codeset_name> next_name()
    {
        for (skip_space(); next_ == '#'; skip_space())
            skip_line();
        codeset_name name;
        while (zm_ascii_graph(next_))
            name.add(zm_ascii_lower(static_cast<char>(advance())));
        if (name.view().empty() || name.overflowed() || next_ == EOF)
            return std::nullopt;
        return name;
    }

    // Modulo 65536. Digits that run into the end of the file may have been cut off, and are
    // refused.
    uint16_t number()
    {
        skip_space();
        if (!zm_ascii_digit(next_))
            return ZM_NO_CODESET;
        uint16_t value = 0;
        while (zm_ascii_digit(next_))
            value = static_cast<uint16_t>(value * 10 + (advance() - '0'));
        return next_ == EOF ? ZM_NO_CODESET : value;
    }

    // False when the file ends before the line does.
    bool skip_line()
    {
        while (next_ != EOF)
            if (advance() == '\n')
                return true;
        return false;
    }

    // Passes over what follows a name. A number on a later line must not be taken for the next
    // name.
    bool skip_entry()
    {
        const bool on_new_line = skip_space();
        return (on_new_line && !zm_ascii_digit(next_)) || skip_line();
    }

private:
    int advance() { return std::exchange(next_, std::getc(file_.get())); }

    // True when a line end was among the white space.
    bool skip_space()
    {
        bool line_ended = false;
        while (zm_ascii_space(next_))
            line_ended |= advance() == '\n';
        return line_ended;
    }

    zm_crt_file file_;
    int next_ = EOF;
};

struct lookup_result {
    uint16_t number = ZM_NO_CODESET;
    int32_t error = ZM_EINVAL; // why, when there is no number
};

lookup_result find_in_cache(std::string_view name)
{
    for (const zm_registry_entry *entry = cache; entry; entry = entry->next)
        if (entry->name.view() == name)
            return {.number = entry->number};
    return {};
}

lookup_result find_builtin(std::string_view name)
{
    for (const zm_builtin_codeset &codeset : ZM_BUILTIN_CODESETS)
        if (!name.empty() && std::ranges::count(codeset.names, name) > 0)
            return {.number = codeset.number};
    return {};
}

lookup_result find_in_file(std::string_view name, const char *path)
{
    registry_file file(path);
    if (!file.is_open())
        return {.error = ZM_ENOFILE};
    while (const auto entry_name = file.next_name()) {
        if (entry_name->view() == name)
            return {.number = file.number(), .error = ZM_EBADFILE};
        if (!file.skip_entry())
            return {.error = ZM_EBADFILE};
    }
    return {};
}

uint16_t as_decimal_number(std::string_view name)
{
    uint16_t number = ZM_NO_CODESET; // stays when the value is too large
    const char *end = name.data() + name.size();
    return std::from_chars(name.data(), end, number).ptr == end ? number : ZM_NO_CODESET;
}

// 0, or an error number with the entries read so far left in the cache.
int32_t fill_cache(const char *path)
{
    registry_file file(path);
    if (!file.is_open())
        return ZM_ENOFILE;
    zm_registry_entry **tail = &cache;
    while (const auto name = file.next_name()) {
        const uint16_t number = file.number();
        if (number == ZM_NO_CODESET)
            return ZM_EBADFILE;
        *tail = zm_new<zm_registry_entry>();
        if (!*tail)
            return ZM_ENOMEM;
        **tail = {*name, number, nullptr};
        tail = &(*tail)->next;
        file.skip_line();
    }
    return 0;
}

} // namespace

uint16_t ZM_API zm_cs_name2cs_num(void *error_object, const char *name, const char *registry_path)
{
    codeset_name key;
    key.add_lower(zm_view(name));
    lookup_result result = cache               ? find_in_cache(key.view())
                           : use_builtin_table ? find_builtin(key.view())
                                               : find_in_file(key.view(), registry_path);
    if (result.number == ZM_NO_CODESET && result.error == ZM_EINVAL)
        result.number = as_decimal_number(key.view());
    if (result.number == ZM_NO_CODESET)
        zm_set_error(error_object, result.error);
    return result.number;
}

int ZM_API zm_cache_registry(void *error_object, const char *registry_path)
{
    zm_free_registry_cache();
    const int32_t error = fill_cache(registry_path);
    if (error == 0)
        return 0;
    zm_free_registry_cache();
    use_builtin_table = true;
    return zm_fail(error_object, error);
}

int ZM_API zm_free_registry_cache()
{
    while (cache)
        zm_free(std::exchange(cache, cache->next));
    use_builtin_table = false;
    return 0;
}
