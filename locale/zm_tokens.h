// The tokens of the library's text data files, read through the stream hooks. A reader that stops
// at a character leaves it in the stream.
#pragma once

#include "locale/zm_hooks.h"

#include <optional>

void zm_tok_skip_space(zm_stream stream);

// After white space: one character, usually a sign or a digit, and the digits that follow it. Only
// the first 40 characters count, and a value beyond 32 bits becomes the nearest that fits.
int32_t zm_tok_int(zm_stream stream);

// After white space: a floating-point number of at most 80 characters.
double zm_tok_double(zm_stream stream);

// Hex fields have a fixed width, and anything in them that is not a hex digit counts as 0.
int zm_hex_digit_value(zm_stream stream);
uint8_t zm_tok_hex_byte(zm_stream stream);
uint32_t zm_tok_hex(zm_stream stream, int count); // at most 8 digits are read
uint32_t zm_tok_hex32(zm_stream stream);          // after white space

// Up to size - 1 characters, as far as the next white space. The result is 0.
int zm_tok_word(char *buffer, int size, zm_stream stream);

// For readers that must tell a damaged or cut-off file from one that says 0: these give nothing
// where zm_tok_int and zm_tok_hex would make a value up.
std::optional<int32_t> zm_tok_checked_int(zm_stream stream);
std::optional<uint32_t> zm_tok_checked_hex(zm_stream stream, int count);
