// The NULL forms by type code, and blank handling of fixed-length character values.
#include "clientrt/value_helpers.h"

#include "clientrt/datetime.h"

#include <cstring>
#include <iterator>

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
