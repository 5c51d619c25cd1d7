// The layout of a message catalogue (.pmq). Every number is signed and big-endian.
//
//     header   0xFE, the format letter, the entry count (16 bits)
//     index    entries sorted by message number: the number (16 bits in format 'h', 32 in 'i'),
//              the text's length (16 bits) and its offset in the file (32 bits)
//     texts    each ends with a newline and has no terminator
#pragma once

constexpr unsigned char PMQ_MAGIC = 0xFE;
constexpr char PMQ_FORMAT_SHORT = 'h';
constexpr char PMQ_FORMAT_LONG = 'i';

constexpr int PMQ_HEADER_SIZE = 4;
constexpr int PMQ_COUNT_WIDTH = 2;
constexpr int PMQ_LENGTH_WIDTH = 2;
constexpr int PMQ_OFFSET_WIDTH = 4;

constexpr int pmq_number_width(char format)
{
    return format == PMQ_FORMAT_SHORT ? 2 : 4;
}

constexpr int pmq_entry_width(char format)
{
    return pmq_number_width(format) + PMQ_LENGTH_WIDTH + PMQ_OFFSET_WIDTH;
}
static_assert(pmq_entry_width(PMQ_FORMAT_SHORT) == 8 && pmq_entry_width(PMQ_FORMAT_LONG) == 10);
