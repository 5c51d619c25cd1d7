// NULL forms of the client-side value types, and blanks and case of character values.
#pragma once

#include <cstdint>

// Writes the NULL form of a type (codes 100 to 116, or 0 to 16 for the same types) into `value`;
// types without one are left alone. Returns 0.
int32_t value_set_null(int type, void *value);

// Length without trailing blanks.
int fixchar_length(const char *text, int length);

// Copies the text without its trailing blanks into `buffer` (length + 1 bytes) and terminates it.
// Returns the length copied.
int fixchar_copy_trim(const char *text, int length, char *buffer);

// 1 when the text is null, empty or all white space.
int str_is_blank(const char *text);

enum : int { SHIFT_UPPER = 32, SHIFT_LOWER = 33 };

// Changes the case of a terminated text in place through the client locale, which may lengthen
// characters: a character that would then end past the text is dropped, and the rest of the text
// zeroed. 0, or ERR_INVALID_CHARACTER at an invalid character, which stays as it is with the rest
// of the text. Nothing changes without a client locale.
int32_t str_shift_case(int mode, char *text);

// str_shift_case to lower case; nothing for a null text.
void str_downshift(char *text);
