// Turns message numbers and (negative) error codes into texts from the catalogue files.
//
// Each thread keeps the catalogue that it used last open, and knows it by file name alone: while
// it is open, it also answers for other locales.
#pragma once

#include <cstdint>

constexpr int32_t MSG_CANNOT_OPEN_TEXT = 32765;    // takes the catalogue's file name
constexpr int32_t MSG_UNKNOWN_NUMBER_TEXT = 32766; // takes the message number

// Never null, and errno is kept. A text that was found has no final newline and stays valid for
// good, at the cost of a copy per call. The "not found" text lasts until the thread's next one.
// A catalogue is outside input: check a text's conversions before using it as a format.
const char *msg_get_text(int32_t number);

// A new copy of the text without its final newline, never freed; null on any failure.
const char *msg_text_current(int32_t number);
const char *msg_text_locale(int32_t number, const char *locale);

// Copies the text with its newline and stores its full length (`length` may be null). Returns 0,
// ERR_MSG_TRUNCATED, or another code with a text about that failure in the buffer. When one of the
// two texts above is itself missing, the result is -1 and the buffer is left alone.
int32_t msg_read_text(int32_t number, char *buffer, int32_t size, int32_t *length,
                      const char *locale);
int32_t msg_lookup(int32_t number, char *buffer, int32_t size, int32_t *length);

// What msg_lookup gives, in a buffer of the thread's; null when there is no memory.
const char *msg_text_buf(int32_t number);

// The catalogue that holds a number: 0, or MSG_NO_RANGE with the catalogue of system errors.
constexpr int32_t MSG_NO_RANGE = -3;
int32_t msg_file_for_number(int32_t number, const char **name);

// Where a catalogue is, for `locale` or (null) the client's settings, in a buffer of the thread's.
// Empty when it is nowhere; null when no path can be built.
const char *msg_file_path(const char *file, const char *locale);
