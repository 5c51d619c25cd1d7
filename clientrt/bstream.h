// A small buffered text reader for the configuration files that the trusted-host and .netrc
// checks read, and the same word reader over a string.
//
// The data ends where the file ends: every byte value, 0xFF among them, is ordinary data. Readers
// store at most `max` characters and a terminator (the buffer holds max + 1 bytes), drop the rest
// of the line or word, and return its full length, or -1 at the end of the data.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t BSTREAM_BUFFER_SIZE = 4096;

struct bstream {
    uint8_t *buffer;  // BSTREAM_BUFFER_SIZE bytes
    int32_t size;     // of the buffer
    int32_t position; // of the next byte; -1 before the first fill
    int32_t last;     // the last character read, -1 at the end
    int32_t kind;     // 1: the memory shim's pool 2, otherwise its pool 0
    std::FILE *file;
    int32_t end; // bytes that the last fill read
};

// `mode` as for fopen. Null when there is no memory or the file cannot be opened.
bstream *bstream_open(const char *path, const char *mode, int kind);
int bstream_close(bstream *reader); // the close result; 0 for null

// Reads the next block from position 0. 0 when it read at least one byte, else -1.
int bstream_fill(bstream *reader);
// The next byte, or -1 at the end.
int bstream_getc(bstream *reader);

// White space: space, tab, carriage return, newline, vertical tab, form feed. Both skip it first.
// A line ends at a newline, which is consumed; the carriage return of a CR LF is not part of it.
int bstream_read_line(bstream *reader, char *buffer, int max);
int bstream_read_word(bstream *reader, char *buffer, int max);

// The next word of a string; the cursor moves past it, or to the end of the string at the end.
int bstream_string_word(const char **cursor, char *buffer, int max);
