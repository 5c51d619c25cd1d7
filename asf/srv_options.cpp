// The options field of a server entry ("b=4096,k=0,csm=(mod1)") and the parsed options.
//
// The field is split in place into at most 32 key=value tokens; parentheses group text that holds
// separators. A field with more tokens than that is refused rather than read in part, so no option
// is silently dropped.
#include "asf/srv_lookup.h"

#include "asf/asf.h"

#include <cstring>
#include <string_view>

namespace
{

bool is_separator(char c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_tcp(const char *protocol)
{
    const std::string_view name = protocol;
    return name.size() >= 3 && name.substr(name.size() - 3) == "tcp";
}

// A number within [low, high], or -1.
int32_t number_in(const char *text, int32_t low, int32_t high)
{
    const int32_t value = asf_parse_decimal(text);
    return value >= low && value <= high ? value : -1;
}

bool copy_name(char (&field)[19], const char *value)
{
    if (std::strlen(value) >= sizeof field)
        return false;
    std::strcpy(field, value);
    return true;
}

// One token into the options; false for a value out of range.
bool apply(asf_server_options &options, const char *protocol, std::string_view key, char *value)
{
    if (key == "csm") {
        if (options.csm)
            return true; // only the first counts
        size_t length = std::strlen(value);
        if (length >= 2 && value[0] == '(' && value[length - 1] == ')') {
            value[length - 1] = '\0';
            value++;
        }
        options.csm = asf_strdup(0, value);
        return options.csm != nullptr;
    }
    if (key.size() != 1)
        return true; // other keys are ignored
    int32_t n;
    switch (key[0]) {
    case 'b':
        if ((n = number_in(value, 1, 32768)) < 0)
            return false;
        if (is_tcp(protocol))
            options.buffer_size = n < 140 ? 140 : n;
        return true;
    case 'c':
        if ((n = number_in(value, 0, 1)) < 0)
            return false;
        options.random_start = static_cast<uint8_t>(n);
        return true;
    case 'e':
        return copy_name(options.end_group, value);
    case 'g':
        return copy_name(options.group, value);
    case 'i':
        if ((n = asf_parse_decimal(value)) < 0)
            return false;
        options.identifier = n;
        return true;
    case 'k':
        if ((n = number_in(value, 0, 1)) < 0)
            return false;
        if (n == 0)
            options.keep_alive &= ~1;
        return true;
    case 'm':
        if ((n = asf_parse_decimal(value)) < 0)
            return false;
        options.multiplex = static_cast<uint8_t>(n);
        return true;
    case 'r':
        if ((n = number_in(value, 0, 1)) < 0)
            return false;
        if (n == 0)
            options.flags &= ~1;
        return true;
    case 's':
        if ((n = number_in(value, 0, 3)) < 0)
            return false;
        if (n == 0)
            options.security &= ~3;
        else if (n == 1)
            options.security &= ~2;
        else if (n == 2)
            options.security &= ~1;
        return true;
    default:
        return true;
    }
}

} // namespace

int32_t asf_parse_decimal(const char *text)
{
    if (!text || !*text)
        return -1;
    const size_t length = std::strlen(text);
    if (length > 10 || std::strspn(text, "0123456789") != length)
        return -1;
    if (length == 10 && std::strcmp(text, "2147483647") > 0)
        return -1;
    int32_t value = 0;
    for (const char *p = text; *p; p++)
        value = value * 10 + (*p - '0');
    return value;
}

int asf_split_options(int at_most, char **keys, char **values, char *text)
{
    if (!text || !keys || !values || at_most < 0)
        return -1;
    if (char *comment = std::strchr(text, '#'))
        *comment = '\0';
    int count = 0;
    char *p = text;
    for (;;) {
        while (is_separator(*p))
            p++;
        if (!*p)
            return count;
        char *token = p;
        int depth = 0;
        for (; *p && (depth > 0 || !is_separator(*p)); p++) {
            if (*p == '(')
                depth++;
            else if (*p == ')' && depth > 0)
                depth--;
        }
        if (depth > 0)
            return -1; // a parenthesis left open
        if (*p)
            *p++ = '\0';
        char *equals = std::strchr(token, '=');
        if (!equals || equals[1] == '\0' || count == at_most)
            return -1;
        *equals = '\0';
        keys[count] = token;
        values[count] = equals + 1;
        count++;
    }
}

int asf_parse_options(const asf_host_node *node, asf_server_options *out)
{
    if (!out)
        return ASF_E_OPTIONS;
    asf_server_options options{};
    options.security = 3;
    options.flags = 1;
    options.keep_alive = 1;

    if (node && node->options[0]) {
        char field[sizeof node->options];
        std::memcpy(field, node->options, sizeof field);
        field[sizeof field - 1] = '\0';
        char *keys[ASF_MAX_OPTION_TOKENS];
        char *values[ASF_MAX_OPTION_TOKENS];
        const int count = asf_split_options(ASF_MAX_OPTION_TOKENS, keys, values, field);
        if (count < 0)
            return ASF_E_OPTIONS;
        for (int i = 0; i < count; i++) {
            if (!apply(options, node->protocol, keys[i], values[i])) {
                const bool memory = std::string_view(keys[i]) == "csm";
                asf_free(0, options.csm);
                return memory ? int{ASF_E_MEMORY} : int{ASF_E_OPTIONS};
            }
        }
    }
    if (options.csm)
        options.multiplex = 0; // a support module cannot share the connection
    *out = options;
    return 0;
}

char *asf_strtok(char *text, const char *separators)
{
    return std::strtok(text, separators);
}
