// The index stays on disk and is searched a block of entries at a time.
#include "clientrt/pmq_file.h"

#include "clientrt/error_codes.h"
#include "clientrt/pmq_format.h"

#include <algorithm>

namespace
{

// Consumes a signed big-endian number.
int32_t take_number(const unsigned char *&bytes, int width)
{
    int32_t value = static_cast<int8_t>(*bytes++);
    while (--width > 0)
        value = value * 256 + *bytes++;
    return value;
}

bool read_at(const pmq_file &file, int64_t offset, void *bytes, size_t size)
{
    return offset >= 0 && offset <= INT32_MAX && std::fseek(file.stream, offset, SEEK_SET) == 0 &&
           std::fread(bytes, 1, size, file.stream) == size;
}

int32_t entry_offset(const pmq_file &file, int32_t index)
{
    return PMQ_HEADER_SIZE + index * pmq_entry_width(file.format);
}

int32_t read_header(pmq_file &file)
{
    unsigned char header[PMQ_HEADER_SIZE];
    if (!read_at(file, 0, header, sizeof header) || header[0] != PMQ_MAGIC ||
        (header[1] != PMQ_FORMAT_SHORT && header[1] != PMQ_FORMAT_LONG))
        return ERR_MSG_NOT_A_CATALOGUE;
    file.format = header[1];
    const unsigned char *count = header + 2;
    file.count = take_number(count, PMQ_COUNT_WIDTH);

    char last_index_byte;
    if (file.count < 0 || !read_at(file, entry_offset(file, file.count) - 1, &last_index_byte, 1))
        return ERR_MSG_DAMAGED;
    return 0;
}

bool read_block(pmq_file &file, int32_t first)
{
    const int32_t count = std::min(PMQ_BLOCK_ENTRIES, file.count - first);
    unsigned char bytes[PMQ_BLOCK_ENTRIES * pmq_entry_width(PMQ_FORMAT_LONG)];
    if (!read_at(file, entry_offset(file, first), bytes, count * pmq_entry_width(file.format)))
        return false;

    const unsigned char *next = bytes;
    for (int32_t i = 0; i < count; i++) {
        file.block[i].number = take_number(next, pmq_number_width(file.format));
        file.block[i].length = take_number(next, PMQ_LENGTH_WIDTH);
        file.block[i].offset = take_number(next, PMQ_OFFSET_WIDTH);
    }
    file.block_count = count;
    return true;
}

const pmq_entry *find_in_block(const pmq_file &file, int32_t number)
{
    for (int32_t i = 0; i < file.block_count; i++)
        if (file.block[i].number == number)
            return &file.block[i];
    return nullptr;
}

int32_t find_entry(pmq_file &file, int32_t number, const pmq_entry *&entry)
{
    int32_t low = 0;
    int32_t high = file.count - 1;
    while (!(entry = find_in_block(file, number))) {
        if (low > high)
            return ERR_MSG_NOT_FOUND;
        const int32_t middle = (low + high) / 2;
        if (!read_block(file, middle))
            return ERR_MSG_DAMAGED;
        if (number < file.block[0].number)
            high = middle - 1;
        else
            low = middle + PMQ_BLOCK_ENTRIES;
    }
    return 0;
}

// Finding the final newline also proves that the whole text lies inside the file.
bool text_is_whole(const pmq_file &file, const pmq_entry &entry)
{
    if (entry.length < 0 || entry.offset < 0)
        return false;
    char last;
    return read_at(file, int64_t{entry.offset} + entry.length - 1, &last, 1) &&
           (last == '\n' || entry.length == 0);
}

} // namespace

int32_t pmq_open(pmq_file &file, const char *path)
{
    pmq_close(file);
    file.stream = std::fopen(path, "rb");
    if (!file.stream)
        return ERR_MSG_CANNOT_OPEN;
    const int32_t result = read_header(file);
    if (result != 0)
        pmq_close(file);
    return result;
}

void pmq_close(pmq_file &file)
{
    if (file.stream)
        std::fclose(file.stream);
    file = {};
}

int32_t pmq_read(pmq_file &file, int32_t number, char *buffer, int32_t size, int32_t &length)
{
    const pmq_entry *entry;
    if (const int32_t error = find_entry(file, number, entry))
        return error;
    if (!text_is_whole(file, *entry))
        return ERR_MSG_DAMAGED;

    if (size > 0) {
        const int32_t copied = std::min(entry->length, size - 1);
        if (!read_at(file, entry->offset, buffer, copied))
            return ERR_MSG_DAMAGED;
        buffer[copied] = '\0';
    }
    length = entry->length;
    return length < size ? 0 : ERR_MSG_TRUNCATED;
}
