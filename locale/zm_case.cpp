// Case mapping of characters and strings, through the case table or, in a single-byte code set,
// through the 256-byte maps. Both give the same results for the same locale.
#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"

#include <cmath>
#include <cstring>

namespace
{

enum class direction { upper, lower };

// A character's partner, with its bytes; length 0 when it maps to itself.
struct partner {
    zm_wchar value;
    int length;
    char bytes[ZM_MAX_CHAR_BYTES];
};

// Walks the case table with the character's bytes to get an index into the case pairs. Each way
// out before the end returns found as it was set up, so a character without a usable partner maps
// to itself.
partner partner_of(const zm_locale *locale, const char *bytes, const zm_char &c, direction to)
{
    partner found{c.value, 0, {}};
    const zm_ctype_data &ctype = locale->ctype;
    // A match of another length belongs to a different character and is not used.
    const zm_char entry = zm_walk_char(ctype.case_table, bytes, c.length);
    if (!entry.ok() || entry.length != c.length || !ctype.case_pairs)
        return found;
    // Index 0 means no partner, so pairs are numbered from 1 and case_pair_count is itself a valid
    // index.
    const uint16_t index = zm_u16_element(ctype.case_table->element(*entry.node, entry.last));
    if (index == 0 || index > ctype.case_pair_count)
        return found;
    const zm_case_pair &pair = ctype.case_pairs[index];
    const zm_wchar value = to == direction::upper ? pair.upper : pair.lower;
    if (value == 0 || value == c.value)
        return found;
    // The length is set only once the partner proves to be a character of the locale, so callers
    // do not use bytes from a failed walk.
    const zm_char mapped = zm_walk_value(locale, value, found.bytes);
    if (mapped.ok()) {
        found.value = value;
        found.length = mapped.length;
    }
    return found;
}

// An illegal value is passed on as the result of the failure, so the caller gets its own character
// back.
zm_wchar map_wide(zm_locale *locale, zm_wchar value, direction to)
{
    char bytes[ZM_MAX_CHAR_BYTES];
    const zm_char c = zm_walk_value(locale, value, bytes);
    if (!c.ok())
        return zm_fail_as(locale, ZM_EILSEQ, value);
    return partner_of(locale, bytes, c, to).value;
}

// Writes the mapped character; the bytes written.
int write_mapped(const zm_locale *locale, char *output, const char *text, const zm_char &c,
                 direction to)
{
    // A partner may have another byte length than its source, so callers advance the output by the
    // result and the text by c.length. No terminator is written.
    const partner mapped = partner_of(locale, text, c, to);
    if (mapped.length == 0) {
        std::memcpy(output, text, c.length);
        return c.length;
    }
    std::memcpy(output, mapped.bytes, mapped.length);
    return mapped.length;
}

// The result packs two counts: bytes read above the low 8 bits, bytes written in them. A two-byte
// character with a two-byte partner gives 0x0202. An illegal character is copied unchanged and
// still returns its counts, with ZM_EILSEQ set.
int map_character(zm_locale *locale, char *output, const char *character, direction to)
{
    if (!output || !character)
        return zm_fail_as(locale, ZM_ENULL, 0);
    const zm_char c = zm_walk_char(locale, character);
    if (!c.ok()) {
        std::memcpy(output, character, c.length);
        zm_set_error(locale, ZM_EILSEQ);
        return c.length << 8 | c.length;
    }
    return c.length << 8 | write_mapped(locale, output, character, c, to);
}

// A count of -1 stands for the longest character. Unlike map_character, a failure here writes
// nothing to the output.
int map_counted(zm_locale *locale, char *output, const char *text, int bytes, direction to)
{
    if (bytes == -1)
        bytes = ZM_MAX_CHAR_BYTES;
    else if (bytes < -1)
        return zm_fail_as(locale, ZM_ERANGE, 0);
    if (!output || !text)
        return zm_fail_as(locale, ZM_ENULL, 0);
    const zm_char c = zm_walk_char(locale, text, bytes);
    if (!c.ok())
        return zm_fail_as(locale, c.error, 0);
    return c.length << 8 | write_mapped(locale, output, text, c, to);
}

// Null tells the caller to go through the case table.
const uint8_t *fast_map(const zm_locale *locale, direction to)
{
    if (!zm_is_single_byte(locale))
        return nullptr;
    return to == direction::upper ? locale->fast.upper : locale->fast.lower;
}

int map_string(zm_locale *locale, char *output, const char *text, direction to)
{
    if (!output || !text)
        return zm_fail(locale, ZM_ENULL);
    // One byte maps to one byte here, so the length is kept and output may be text itself.
    if (const uint8_t *map = fast_map(locale, to)) {
        int written = 0;
        for (; text[written]; written++)
            output[written] = static_cast<char>(map[static_cast<uint8_t>(text[written])]);
        output[written] = '\0';
        return written;
    }
    // Read and write positions advance separately, so the result may be longer than the text. An
    // illegal character ends the call with the part before it already written and no terminator.
    int written = 0;
    for (;;) {
        const zm_char c = zm_walk_char(locale, text);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        if (c.value == 0)
            break;
        written += write_mapped(locale, output + written, text, c, to);
        text += c.length;
    }
    // The returned length leaves out the terminator, whose form depends on the locale.
    zm_write_terminator(locale, output + written);
    return written;
}

// Each value gives exactly one value, so both pointers may name one array. Success returns 0, not
// a length as map_string does.
int map_wide_string(zm_locale *locale, zm_wchar *output, const zm_wchar *text, direction to)
{
    if (!output || !text)
        return zm_fail(locale, ZM_ENULL);
    const uint8_t *map = fast_map(locale, to);
    for (;; text++, output++) {
        const zm_wchar value = *text;
        if (value == 0)
            break;
        if (map) {
            // The map has 256 entries, so a larger value is no character of a single-byte code
            // set.
            if (value > 0xFF)
                return zm_fail(locale, ZM_EILSEQ);
            *output = map[value];
            continue;
        }
        char bytes[ZM_MAX_CHAR_BYTES];
        const zm_char c = zm_walk_value(locale, value, bytes);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        *output = partner_of(locale, bytes, c, to).value;
    }
    *output = 0;
    return 0;
}

} // namespace

// The exported functions from here on add only the direction; checks and errors are those of the
// shared helper they call.
zm_wchar ZM_API _zm_im_towupper(zm_locale *locale, zm_wchar value)
{
    return map_wide(locale, value, direction::upper);
}

zm_wchar ZM_API _zm_im_towlower(zm_locale *locale, zm_wchar value)
{
    return map_wide(locale, value, direction::lower);
}

int ZM_API _zm_im_tomupper(zm_locale *locale, char *output, const char *character)
{
    return map_character(locale, output, character, direction::upper);
}

int ZM_API _zm_im_tomlower(zm_locale *locale, char *output, const char *character)
{
    return map_character(locale, output, character, direction::lower);
}

int ZM_API _dlv_zm_im_tomupper(zm_locale *locale, char *output, const char *text, int bytes)
{
    return map_counted(locale, output, text, bytes, direction::upper);
}

int ZM_API _dlv_zm_im_tomlower(zm_locale *locale, char *output, const char *text, int bytes)
{
    return map_counted(locale, output, text, bytes, direction::lower);
}

int ZM_API zm_tombsupper(zm_locale *locale, char *output, const char *text)
{
    return map_string(locale, output, text, direction::upper);
}

int ZM_API zm_tombslower(zm_locale *locale, char *output, const char *text)
{
    return map_string(locale, output, text, direction::lower);
}

int ZM_API zm_towcsupper(zm_locale *locale, zm_wchar *output, const zm_wchar *text)
{
    return map_wide_string(locale, output, text, direction::upper);
}

int ZM_API zm_towcslower(zm_locale *locale, zm_wchar *output, const zm_wchar *text)
{
    return map_wide_string(locale, output, text, direction::lower);
}

int ZM_API zm_case_conv_outbuflen(zm_locale *locale, int n)
{
    const double factor = locale->case_expansion;
    const double whole = std::floor(factor);
    // Rounds the factor up to a whole number before multiplying: 1.5 for 10 bytes gives 2 * 10 =
    // 20. Working in double keeps a large product from overflowing before it is tested.
    const double size = (whole + (factor > whole ? 1 : 0)) * n;
    // Written as a negated range test so that a NaN fails as well; a negative n fails too when the
    // factor is positive.
    if (!(size >= 0 && size <= INT32_MAX))
        return zm_fail(locale, ZM_ERANGE);
    return static_cast<int>(size);
}
