// Characters and lines on streams and through a caller's byte reader and writer.
//
// A character is walked through the table as its bytes arrive, so nothing is read past its last
// byte. A line ends at the newline of the code set's minimum width: 0A, or 00 0A in a two-byte code
// set.
#include "locale/zm_mbwc.h"

#include "locale/zm_char_walk.h"
#include "locale/zm_mbnav.h"

#include <cstring>

namespace
{

// Walks one character over a source of bytes, which gives -1 when it has none. The error is 0,
// ZM_EILSEQ, ZM_EEOF (no byte at all) or ZM_EINVAL (none after a prefix byte).
template <typename Next> zm_char walk_source(const zm_locale *locale, char *bytes, Next next)
{
    const zm_table_node *node = &zm_characters(locale)->root;
    zm_wchar value = 0;
    for (int taken = 0; taken < ZM_MAX_CHAR_BYTES;) {
        const int got = next();
        if (got < 0)
            return {taken, taken == 0 ? ZM_EEOF : ZM_EINVAL, 0, nullptr, 0};
        const auto byte = static_cast<uint8_t>(got);
        bytes[taken++] = static_cast<char>(byte);
        value = value << 8 | byte;
        const uint8_t kind = node->kind(byte);
        if (kind == ZM_KIND_CHARACTER)
            return {taken, 0, value, node, byte};
        if (kind != ZM_KIND_PREFIX)
            return {taken, ZM_EILSEQ, 0, nullptr, 0};
        node = &node->child(byte);
    }
    return {ZM_MAX_CHAR_BYTES, ZM_EILSEQ, 0, nullptr, 0};
}

int ZM_API stream_writer(int byte, void *stream)
{
    const char bytes[1] = {static_cast<char>(byte)};
    return _zm_ext_fwrite(bytes, 1, 1, stream) == 1 ? 0 : -1;
}

// A character from a stream, as zm_full_fgetmb reads it.
zm_char read_char(zm_locale *locale, char *bytes, zm_stream stream)
{
    zm_char c = walk_source(locale, bytes, [stream] { return _zm_ext_fgetc(stream); });
    if (!c.ok()) {
        if (_zm_ext_feof(stream))
            c.error = ZM_EEOF;
        else if (_zm_ext_ferror(stream))
            c.error = ZM_EIO;
    }
    return c;
}

// A wide value from a stream, as zm_full_fgetwc reads it: the end inside a character is
// ZM_EINVAL, and an end without either indicator ZM_EEND.
zm_char read_wide(zm_locale *locale, zm_stream stream)
{
    char bytes[ZM_MAX_CHAR_BYTES];
    zm_char c = walk_source(locale, bytes, [stream] { return _zm_ext_fgetc(stream); });
    if (c.error == ZM_EEOF || c.error == ZM_EINVAL) {
        if (_zm_ext_feof(stream))
            c.error = c.length == 0 ? ZM_EEOF : ZM_EINVAL;
        else if (_zm_ext_ferror(stream))
            c.error = ZM_EIO;
        else
            c.error = ZM_EEND;
    }
    return c;
}

int put_character(zm_locale *locale, const char *character, int n, zm_byte_writer writer,
                  void *argument, int *count, bool zero_is_terminator)
{
    int length = 0;
    if (n < 0)
        n = zm_max_length(locale);
    if (!zm_is_single_byte(locale)) {
        length = zero_is_terminator ? zm_full_mblen(locale, character, n)
                                    : _dlv_zm_full_mblen(locale, character, n);
    } else if (character) {
        length = n < 1 ? zm_fail(locale, ZM_EINVAL) : zero_is_terminator && !*character ? 0 : 1;
    }
    if (length < 0) {
        if (count)
            *count = 0;
        return -1;
    }
    for (int written = 0; written < length; written++) {
        if (writer(static_cast<uint8_t>(character[written]), argument) == -1) {
            if (count)
                *count = written;
            return zm_fail(locale, ZM_EIO);
        }
    }
    if (count)
        *count = length;
    return 0;
}

// The newline of the minimum width: zero bytes, then 0A.
bool is_newline(const zm_locale *locale, const char *bytes, int length)
{
    const int min_length = zm_min_length(locale);
    if (length != min_length || bytes[length - 1] != '\n')
        return false;
    for (int i = 0; i + 1 < length; i++)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool put_wide(zm_locale *locale, zm_wchar value, zm_stream stream)
{
    if (value == 0)
        return true;
    char bytes[ZM_MAX_CHAR_BYTES] = {};
    if (zm_is_single_byte(locale)) {
        // Its low byte would be another character.
        if (value > 0xFF)
            return zm_fail_as(locale, ZM_EILSEQ, false);
        bytes[0] = static_cast<char>(value);
    } else if (zm_full_wctomb(locale, bytes, value) < 0) {
        return false;
    }
    return zm_fputmb(locale, bytes, stream) != nullptr;
}

} // namespace

int ZM_API zm_getmb(zm_locale *locale, char *buffer, zm_byte_reader reader, void *argument,
                    int *count)
{
    const zm_char c = walk_source(locale, buffer, [&] { return reader(argument); });
    if (count)
        *count = c.length;
    return c.ok() ? 0 : zm_fail(locale, c.error);
}

int ZM_API zm_putmb(zm_locale *locale, const char *character, int n, zm_byte_writer writer,
                    void *argument, int *count)
{
    return put_character(locale, character, n, writer, argument, count, true);
}

int ZM_API _dlv_zm_putmb(zm_locale *locale, const char *character, int n, zm_byte_writer writer,
                         void *argument, int *count)
{
    return put_character(locale, character, n, writer, argument, count, false);
}

int ZM_API zm_full_fgetmb(zm_locale *locale, char *buffer, zm_stream stream)
{
    const zm_char c = read_char(locale, buffer, stream);
    return c.ok() ? c.length : zm_fail(locale, c.error);
}

zm_wchar ZM_API zm_full_fgetwc(zm_locale *locale, zm_stream stream)
{
    const zm_char c = read_wide(locale, stream);
    return c.ok() ? c.value : zm_fail_as(locale, c.error, ZM_WEOF);
}

char *ZM_API zm_fgetmbs(zm_locale *locale, char *buffer, int size, zm_stream stream)
{
    if (!buffer)
        return zm_fail_as<char *>(locale, ZM_ENULL, nullptr);
    const int min_length = zm_min_length(locale);
    const bool single_byte = zm_is_single_byte(locale);
    int written = 0;
    for (;;) {
        char bytes[ZM_MAX_CHAR_BYTES];
        zm_char c{1, 0, 0, nullptr, 0};
        if (single_byte) {
            const int got = _zm_ext_fgetc(stream);
            // Any other result is a byte, 0xFF included.
            if (got == -1 && _zm_ext_feof(stream))
                c = {0, ZM_EEOF, 0, nullptr, 0};
            else if (got == -1 && _zm_ext_ferror(stream))
                c = {0, ZM_EIO, 0, nullptr, 0};
            bytes[0] = static_cast<char>(got);
        } else {
            c = read_char(locale, bytes, stream);
        }
        if (!c.ok()) {
            // The last line may lack its newline; a character cut off by the end is no character.
            const bool cut = c.error == ZM_EEOF && c.length > 0;
            if (c.error != ZM_EEOF || written == 0 || cut)
                return zm_fail_as<char *>(locale, cut ? ZM_EINVAL : c.error, nullptr);
            break;
        }
        if (written + c.length > size)
            return zm_fail_as<char *>(locale, ZM_ETOOSMALL, nullptr);
        std::memcpy(buffer + written, bytes, c.length);
        written += c.length;
        if (is_newline(locale, bytes, c.length))
            break;
    }
    if (written + min_length > size)
        return zm_fail_as<char *>(locale, ZM_ETOOSMALL, nullptr);
    zm_write_terminator(locale, buffer + written);
    return buffer;
}

zm_wchar *ZM_API zm_fgetwcs(zm_locale *locale, zm_wchar *buffer, int size, zm_stream stream)
{
    if (!buffer)
        return zm_fail_as<zm_wchar *>(locale, ZM_ENULL, nullptr);
    const bool single_byte = zm_is_single_byte(locale);
    int stored = 0;
    for (;;) {
        zm_char c{1, 0, 0, nullptr, 0};
        if (single_byte) {
            const int got = _zm_ext_fgetc(stream);
            c.value = static_cast<zm_wchar>(got);
            if (got == -1)
                c = {0, ZM_EEOF, 0, nullptr, 0};
        } else {
            c = read_wide(locale, stream);
        }
        if (!c.ok()) {
            if (c.error != ZM_EEOF || stored == 0)
                return zm_fail_as<zm_wchar *>(locale, c.error, nullptr);
            // The last line may lack its newline, but what a read error cut short is no line.
            if (single_byte && _zm_ext_ferror(stream))
                return zm_fail_as<zm_wchar *>(locale, ZM_EIO, nullptr);
            break;
        }
        if (stored >= size)
            return zm_fail_as<zm_wchar *>(locale, ZM_ETOOSMALL, nullptr);
        buffer[stored++] = c.value;
        if (c.value == '\n')
            break;
    }
    if (stored >= size)
        return zm_fail_as<zm_wchar *>(locale, ZM_ETOOSMALL, nullptr);
    buffer[stored] = 0;
    return buffer;
}

const char *ZM_API zm_fputmb(zm_locale *locale, const char *character, zm_stream stream)
{
    int count;
    const int result =
        zm_putmb(locale, character, ZM_MAX_CHAR_BYTES, stream_writer, stream, &count);
    return result == 0 ? character : nullptr;
}

zm_wchar ZM_API zm_fputwc(zm_locale *locale, zm_wchar value, zm_stream stream)
{
    return put_wide(locale, value, stream) ? value : ZM_WEOF;
}

int ZM_API zm_fputmbs(zm_locale *locale, const char *text, zm_stream stream)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    size_t bytes = 0;
    while (!zm_at_terminator(locale, text + bytes)) {
        if (zm_is_single_byte(locale)) {
            bytes++;
            continue;
        }
        const zm_char c = zm_walk_char(locale, text + bytes);
        if (!c.ok())
            return zm_fail(locale, ZM_EILSEQ);
        bytes += c.length;
    }
    if (bytes > 0 && _zm_ext_fwrite(text, 1, bytes, stream) != bytes)
        return zm_fail(locale, ZM_EIO);
    return 0;
}

int ZM_API zm_fputwcs(zm_locale *locale, const zm_wchar *text, zm_stream stream)
{
    if (!text)
        return zm_fail(locale, ZM_ENULL);
    for (; *text; text++)
        if (!put_wide(locale, *text, stream))
            return -1;
    return 0;
}
