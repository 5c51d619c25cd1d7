// The buffered text reader over C streams, with its buffer from the memory shim.
#include "clientrt/bstream.h"

#include "oslib/thr_shim.h"

#include <cstring>

namespace
{

// Reads text through a fixed block that bstream_fill reloads from the file. Here peek is the one
// place that triggers a reload and bstream_getc the one that steps the position forward, so the
// line and word readers see a continuous stream across block boundaries. Those readers skip white
// space, pass characters to store and end with finish, which together cut what does not fit while
// still counting it. The string reader uses the same two helpers without a stream.
bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

int pool_of(int kind)
{
    return kind == 1 ? 2 : 0;
}

// The next byte without taking it, or -1 at the end.
int peek(bstream *reader)
{
    if ((reader->position < 0 || reader->position >= reader->end) && bstream_fill(reader) != 0)
        return -1;
    // The buffer holds unsigned bytes, so 0xFF comes back as 255 and cannot be mistaken for -1.
    return reader->buffer[reader->position];
}

int skip_space(bstream *reader)
{
    int c;
    while ((c = peek(reader)) != -1 && is_space(c))
        bstream_getc(reader);
    return c;
}

// Adds a character of the line or word, counting those that do not fit.
void store(char *buffer, int max, int &length, int c)
{
    // The length keeps growing past max: with max 4, "abcdef" stores "abcd" and counts 6, and
    // finish puts the terminator at index 4.
    if (length < max)
        buffer[length] = static_cast<char>(c);
    length++;
}

int finish(char *buffer, int max, int length)
{
    buffer[length < max ? length : max] = '\0';
    return length;
}

} // namespace

bstream *bstream_open(const char *path, const char *mode, int kind)
{
    auto *reader = static_cast<bstream *>(mem_zalloc(pool_of(kind), sizeof(bstream)));
    if (!reader)
        return nullptr;
    reader->buffer = static_cast<uint8_t *>(mem_zalloc(pool_of(kind), BSTREAM_BUFFER_SIZE));
    reader->file = reader->buffer ? std::fopen(path, mode) : nullptr;
    // Covers a failed buffer as well as a failed open, since fopen is not tried without a buffer.
    if (!reader->file) {
        mem_free(pool_of(kind), reader->buffer);
        mem_free(pool_of(kind), reader);
        return nullptr;
    }
    reader->size = BSTREAM_BUFFER_SIZE;
    reader->position = -1;
    reader->last = 0;
    reader->kind = kind;
    return reader;
}

int bstream_close(bstream *reader)
{
    if (!reader)
        return 0;
    const int result = std::fclose(reader->file);
    mem_free(pool_of(reader->kind), reader->buffer);
    mem_free(pool_of(reader->kind), reader);
    return result;
}

int bstream_fill(bstream *reader)
{
    const size_t got = std::fread(reader->buffer, 1, reader->size, reader->file);
    reader->position = 0;
    reader->end = static_cast<int32_t>(got);
    return got > 0 ? 0 : -1;
}

int bstream_getc(bstream *reader)
{
    const int c = peek(reader);
    if (c != -1)
        reader->position++;
    reader->last = c;
    return c;
}

int bstream_read_line(bstream *reader, char *buffer, int max)
{
    if (skip_space(reader) == -1)
        return finish(buffer, max, 0), -1;
    int length = 0;
    bool carriage_return = false; // held back until we know no newline follows
    // For "a\r\r\n" the first carriage return is stored when the second arrives, and the second is
    // dropped at the newline, which leaves "a\r".
    for (int c; (c = bstream_getc(reader)) != -1 && c != '\n';) {
        if (carriage_return)
            store(buffer, max, length, '\r');
        carriage_return = c == '\r';
        if (!carriage_return)
            store(buffer, max, length, c);
    }
    return finish(buffer, max, length);
}

int bstream_read_word(bstream *reader, char *buffer, int max)
{
    if (skip_space(reader) == -1)
        return finish(buffer, max, 0), -1;
    int length = 0;
    // The white space that ends the word is consumed with it, a newline included.
    for (int c; (c = bstream_getc(reader)) != -1 && !is_space(c);)
        store(buffer, max, length, c);
    return finish(buffer, max, length);
}

int bstream_string_word(const char **cursor, char *buffer, int max)
{
    const char *at = *cursor;
    while (*at && is_space(static_cast<unsigned char>(*at)))
        at++;
    int length = 0;
    while (at[length] && !is_space(static_cast<unsigned char>(at[length])))
        store(buffer, max, length, static_cast<unsigned char>(at[length]));
    *cursor = at + length;
    finish(buffer, max, length);
    return length ? length : -1;
}
