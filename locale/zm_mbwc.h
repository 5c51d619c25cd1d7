// Multibyte characters and strings to wide values and back, and characters and lines read from and
// written to streams or a caller's byte reader and writer.
//
// A wide value is a character's bytes read as one big-endian number; it takes its encoded length
// of bytes: the code set's minimum length, or 2, 3 or 4 for a larger value. The general forms walk
// the character table, the _is_ forms take every byte as a character of a single-byte code set.
// Streams are whatever the fopen hook gives, and are used only through the fgetc, fwrite, feof and
// ferror hooks. Nothing here allocates.
#pragma once

#include "locale/zm_hooks.h"
#include "locale/zm_locale.h"

// What zm_full_fgetwc and zm_fputwc return on failure.
inline constexpr zm_wchar ZM_WEOF = 0xFFFFFFFF;

// A caller's reader gives the next byte, 0 to 255, or -1; a writer gives -1 when it fails.
using zm_byte_reader = int(ZM_API *)(void *argument);
using zm_byte_writer = int(ZM_API *)(int byte, void *argument);

extern "C" {

// The length of the character at the text, with its value stored; 0 for the terminator (value 0)
// and, storing nothing, for a null text; -1 with ZM_EINVAL (the count ends inside the character or
// is 0 or less) or ZM_EILSEQ. n = -1: the text is terminated.
int ZM_API _dlv_zm_full_mbtowc(zm_locale *locale, zm_wchar *value, const char *text, int n);
int ZM_API zm_full_mbtowc(zm_locale *locale, zm_wchar *value, const char *text, int n);
// The encoded length, with the bytes written; -1 with ZM_EILSEQ when they are no character.
int ZM_API zm_full_wctomb(zm_locale *locale, char *output, zm_wchar value);

// At most `capacity` values from `bytes` bytes (-1: up to and including the terminator, which is
// stored as 0 but not counted). The values stored; -1 with ZM_EILSEQ on an invalid or cut-off
// character.
int ZM_API _dlv_zm_im_mbfstowcfs(zm_locale *locale, zm_wchar *output, const char *text, int bytes,
                                 int capacity);
int ZM_API _zm_im_mbstowcs(zm_locale *locale, zm_wchar *output, const char *text, int capacity);
int ZM_API _dlv_zm_is_mbfstowcfs(zm_locale *locale, zm_wchar *output, const char *text, int bytes,
                                 int capacity);
int ZM_API _zm_is_mbstowcs(zm_locale *locale, zm_wchar *output, const char *text, int capacity);

// `count` values (-1: up to the 0, which writes the terminator) into at most `size` bytes. The
// bytes written before any terminator; when the next character or the terminator does not fit,
// those written so far with ZM_ETOOSMALL. -1 with ZM_EILSEQ for a value that is no character.
int ZM_API _dlv_zm_full_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int count,
                                 int size);
int ZM_API zm_full_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int size);
int ZM_API _dlv_zm_is_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int count,
                               int size);
int ZM_API _zm_is_wcstombs(zm_locale *locale, char *output, const zm_wchar *text, int size);

// Reads one character into the buffer (room for the longest). 0, or -1 with ZM_EEOF before its
// first byte, ZM_EINVAL after it, or ZM_EILSEQ; `count` gets the bytes read either way.
int ZM_API zm_getmb(zm_locale *locale, char *buffer, zm_byte_reader reader, void *argument,
                    int *count);
// Writes the character of at most n bytes (negative: the longest); the terminator writes nothing.
// 0, or -1 with ZM_EILSEQ, ZM_EINVAL or ZM_EIO; `count` gets the bytes written.
int ZM_API zm_putmb(zm_locale *locale, const char *character, int n, zm_byte_writer writer,
                    void *argument, int *count);
// The same, where a zero byte is an ordinary character.
int ZM_API _dlv_zm_putmb(zm_locale *locale, const char *character, int n, zm_byte_writer writer,
                         void *argument, int *count);

// One character from a stream: its length, or -1 with ZM_EEOF (also inside a character), ZM_EIO,
// ZM_EINVAL or ZM_EILSEQ.
int ZM_API zm_full_fgetmb(zm_locale *locale, char *buffer, zm_stream stream);
// Its wide value, or ZM_WEOF with ZM_EEOF, ZM_EINVAL (the end inside a character), ZM_EIO,
// ZM_EEND or ZM_EILSEQ.
zm_wchar ZM_API zm_full_fgetwc(zm_locale *locale, zm_stream stream);

// One line, with its newline (of the code set's minimum width) and a terminator, into `size` bytes
// or values. A last line without a newline comes with its terminator alone. Null with ZM_EEOF when
// the stream has no more, ZM_ETOOSMALL, or a read error; a character cut off by the end of the
// stream is ZM_EINVAL.
char *ZM_API zm_fgetmbs(zm_locale *locale, char *buffer, int size, zm_stream stream);
zm_wchar *ZM_API zm_fgetwcs(zm_locale *locale, zm_wchar *buffer, int size, zm_stream stream);

// The character, or null with ZM_EILSEQ, ZM_EINVAL or ZM_EIO.
const char *ZM_API zm_fputmb(zm_locale *locale, const char *character, zm_stream stream);
// The value (0 writes nothing), or ZM_WEOF with ZM_EILSEQ or ZM_EIO.
zm_wchar ZM_API zm_fputwc(zm_locale *locale, zm_wchar value, zm_stream stream);
// The string before its terminator, in one write; 0, or -1 with ZM_EILSEQ or ZM_EIO.
int ZM_API zm_fputmbs(zm_locale *locale, const char *text, zm_stream stream);
// 0, or -1 at the first value that fails.
int ZM_API zm_fputwcs(zm_locale *locale, const zm_wchar *text, zm_stream stream);
}
