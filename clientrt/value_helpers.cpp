// The NULL forms by type code, and blank handling of fixed-length character values.
#include "clientrt/value_helpers.h"

#include "clientrt/client_locale.h"
#include "clientrt/datetime.h"
#include "clientrt/error_codes.h"
#include "locale/zm_ctype.h"
#include "locale/zm_hooks.h"
#include "locale/zm_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace
{

// Codes 0 to 16 by the type codes of 100 and above that stand for the same types; code 9 has no
// NULL form and maps to 0, which has none either.
constexpr int TYPE_BY_SMALL_CODE[] = {100, 101, 103, 105, 104, 107, 103, 110, 111,
                                      0,   112, 113, 113, 114, 115, 100, 114};

template <typename T> void put(void *value, size_t offset, T word)
{
    std::memcpy(static_cast<char *>(value) + offset, &word, sizeof word);
}

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct shifted {
    int consumed, written;
    bool valid;
};

shifted shift_character(zm_locale *locale, bool upper, const char *character, char *output)
{
    int32_t &error = *_zm_ext_errno(locale);
    error = 0; // a failure is told only by the error word
    const int result = upper ? _zm_im_tomupper(locale, output, character)
                             : _zm_im_tomlower(locale, output, character);
    return {result >> 8, result & 0xFF, error != ZM_EILSEQ};
}

} // namespace

int32_t value_set_null(int type, void *value)
{
    if (type >= 0 && type < static_cast<int>(std::size(TYPE_BY_SMALL_CODE)))
        type = TYPE_BY_SMALL_CODE[type];
    switch (type) {
    case 100:
    case 108:
    case 109:
    case 114:
    case 116:
        put(value, 0, char{0});
        break;
    case 101:
        put(value, 0, uint16_t{0x8000});
        break;
    case 102:
    case 103:
    case 110:
        put(value, 0, uint32_t{0x80000000});
        break;
    case 104:
        put(value, 0, UINT32_MAX);
        break;
    case 105:
        put(value, 0, UINT64_MAX);
        break;
    case 107:
    case 111:
        put(value, 0, DEC_NULL_VALUE);
        break;
    case 112:
    case 115: // the qualifier stays
        put(value, offsetof(dt_value, value), DEC_NULL_VALUE);
        break;
    case 113:
        put(value, 20, int32_t{-1});
        break;
    default: // 106 and the codes without a NULL form
        break;
    }
    return 0;
}

int fixchar_length(const char *text, int length)
{
    while (length > 0 && text[length - 1] == ' ')
        length--;
    return length;
}

int fixchar_copy_trim(const char *text, int length, char *buffer)
{
    length = fixchar_length(text, length);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

int str_is_blank(const char *text)
{
    if (text)
        for (; *text; text++)
            if (!is_space(*text))
                return 0;
    return 1;
}

int32_t str_shift_case(int mode, char *text)
{
    if (!text || (mode != SHIFT_UPPER && mode != SHIFT_LOWER) || locale_env_ensure_init() != 0)
        return 0;
    zm_locale *locale = client_locale();
    if (!locale)
        return 0;
    const bool upper = mode == SHIFT_UPPER;
    const size_t length = std::strlen(text);
    if (const uint8_t *map = !locale->single_byte ? nullptr
                             : upper              ? locale->fast.upper
                                                  : locale->fast.lower) {
        for (size_t i = 0; i < length; i++)
            text[i] = static_cast<char>(map[static_cast<uint8_t>(text[i])]);
        return 0;
    }

    // Where no character grows, the output never overtakes the input.
    const int expansion = zm_case_conv_outbuflen(locale, 1);
    std::unique_ptr<char[]> buffer;
    if (expansion != 1) {
        const int size = zm_case_conv_outbuflen(locale, static_cast<int>(length));
        if (size < 0)
            return ERR_NO_MEMORY;
        buffer.reset(new (std::nothrow) char[size + ZM_MAX_CHAR_BYTES]);
        if (!buffer)
            return ERR_NO_MEMORY;
    }
    char *output = buffer ? buffer.get() : text;
    size_t in = 0, out = 0;
    int32_t code = 0;
    while (in < length) {
        char converted[ZM_MAX_CHAR_BYTES];
        const shifted c = shift_character(locale, upper, text + in, converted);
        if (!c.valid || c.consumed <= 0) {
            code = c.valid ? 0 : ERR_INVALID_CHARACTER;
            const size_t kept = std::min(length - in, length - std::min(out, length));
            std::memmove(output + out, text + in, kept);
            out += kept;
            break;
        }
        if (out + c.written > length)
            break; // dropped, with all that follows
        std::memcpy(output + out, converted, c.written);
        out += c.written;
        in += c.consumed;
    }
    std::memset(output + out, 0, length - std::min(out, length));
    if (buffer)
        std::memcpy(text, output, length);
    return code;
}

void str_downshift(char *text)
{
    if (text)
        str_shift_case(SHIFT_LOWER, text);
}
