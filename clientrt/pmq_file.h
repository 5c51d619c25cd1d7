// Reads one message catalogue. The file is outside input: nothing in it is trusted.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int PMQ_BLOCK_ENTRIES = 8;

struct pmq_entry {
    int32_t number;
    int32_t length;
    int32_t offset;
};

// All zero when closed.
struct pmq_file {
    std::FILE *stream;
    char format;
    int32_t count;                      // of index entries
    pmq_entry block[PMQ_BLOCK_ENTRIES]; // read last, and kept: lookups come in clusters
    int32_t block_count;
};

// Closes what was open before. 0, ERR_MSG_CANNOT_OPEN, ERR_MSG_NOT_A_CATALOGUE or ERR_MSG_DAMAGED.
int32_t pmq_open(pmq_file &file, const char *path);
void pmq_close(pmq_file &file);

// Copies a text with its newline, terminates it and stores its full length. 0, ERR_MSG_TRUNCATED,
// ERR_MSG_NOT_FOUND or ERR_MSG_DAMAGED.
int32_t pmq_read(pmq_file &file, int32_t number, char *buffer, int32_t size, int32_t &length);
