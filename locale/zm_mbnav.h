// Measuring and stepping through multibyte text of the locale's code set and wide text: character
// and string lengths, the terminator, next and previous characters, display widths and the length
// without trailing blanks.
//
// In a single-byte code set every byte is a character and no table is walked. A terminated
// multibyte text ends with the terminator: as many zero bytes as the code set's shortest character.
// Functions that take a count never read at or beyond it.
#pragma once

#include "locale/zm_locale.h"

extern "C" {

// Values before the 0, and the bytes of the string with its 0.
int ZM_API zm_wcslen(const zm_wchar *text);
int ZM_API zm_wcsbytes(const zm_wchar *text);

// The byte length of the character at the text, reading at most n bytes; 0 at the terminator and
// for a null text; -1 with ZM_EILSEQ, or ZM_EINVAL when n <= 0 or the character needs more.
int ZM_API zm_full_mblen(zm_locale *locale, const char *text, int n);
// The same, but a character of zero bytes has its length like any other.
int ZM_API _dlv_zm_full_mblen(zm_locale *locale, const char *text, int n);
// The bytes of the character that a wide value stands for; -1 with ZM_EILSEQ.
int ZM_API zm_wclen(zm_locale *locale, zm_wchar value);

// Bytes of a terminated text with its terminator; 0 for null or an invalid character.
int ZM_API zm_mbsbytes(zm_locale *locale, const char *text);
// Characters before the terminator; -1 on an invalid character.
int ZM_API _zm_im_mbslen(zm_locale *locale, const char *text);
// Characters in `bytes` bytes (-1: terminated); -1 with ZM_EILSEQ when one does not end within.
int ZM_API _dlv_zm_im_mbfslen(zm_locale *locale, const char *text, int bytes);
// Writes the terminator; its size.
int ZM_API zm_mbsterm(zm_locale *locale, char *buffer);
// The terminator's size when the text begins with it, else 0.
int ZM_API zm_ismbsterm(zm_locale *locale, const char *text);

// After the character at the text; null with ZM_EILSEQ. The terminator is a character like any.
const char *ZM_API zm_full_mbsnext(zm_locale *locale, const char *text);
// The same within n bytes; null with ZM_EINVAL when they end inside the character.
const char *ZM_API _dlv_zm_full_mbsnext(zm_locale *locale, const char *text, int n);
// The start of the character that ends at the position; null with ZM_EORDER when the
// position is not after the start, ZM_EINVAL inside a character, ZM_EILSEQ.
const char *ZM_API zm_full_mbsprev(zm_locale *locale, const char *start, const char *position);
// How far the position is into the character that holds it, whose length goes to `length`; -1 with
// length 0 and ZM_EINVAL for a position before the start, or ZM_EILSEQ.
int ZM_API zm_full_charoffset(zm_locale *locale, const char *start, const char *position,
                              int *length);
// The n-th character (0 is the first; the count of characters gives the terminator); null with
// ZM_ENEGATIVE, ZM_ENULL, ZM_EILSEQ, or ZM_ERANGE when the string is shorter.
const char *ZM_API zm_full_getmbsi(zm_locale *locale, const char *text, int n);
// Replaces the n-th character, moving the rest of the string; the buffer must have room for a
// longer one. The replaced character; null with the errors of zm_full_getmbsi, ZM_ERANGE for the
// terminator, ZM_ENULL or ZM_ENOMEM.
char *ZM_API zm_full_putmbsi(zm_locale *locale, char *text, int n, const char *character);

// Display columns: 0 for the terminator, 2 for a printable character of the locale's class
// "full_width", 1 for another printable one; -1 with ZM_EINVAL when it is not printable.
int ZM_API zm_wcwidth(zm_locale *locale, zm_wchar value);
int ZM_API zm_mbwidth(zm_locale *locale, const char *text);
// Of the first n characters, or up to the terminator.
int ZM_API zm_wcswidth(zm_locale *locale, const zm_wchar *text, int n);
int ZM_API zm_mbswidth(zm_locale *locale, const char *text, int n);
// Of the characters that start before `end`, or up to the terminator.
int ZM_API zm_wcspwidth(zm_locale *locale, const zm_wchar *first, const zm_wchar *end);
int ZM_API zm_mbspwidth(zm_locale *locale, const char *first, const char *end);

// Length up to the last character that is not a trailing blank. A wide trailing blank is in class
// space and not cntrl; a multibyte one is in class blank and not cntrl.
int ZM_API _dlv_zm_wcsntslen(zm_locale *locale, const zm_wchar *text, int count);
int ZM_API zm_wcsntslen(zm_locale *locale, const zm_wchar *text);
int ZM_API zm_mbsntslen(zm_locale *locale, const char *text);   // in characters
int ZM_API zm_mbsntsbytes(zm_locale *locale, const char *text); // in bytes
// Within `bytes` (-1: terminated), where a zero byte is an ordinary character.
int ZM_API _dlv_zm_mbsntsbytes(zm_locale *locale, const char *text, int bytes);
// Cut the trailing run of blanks (for wide text: of class space) by a terminator there; the
// position cut, or null when there was nothing to cut or on an error.
zm_wchar *ZM_API zm_wcsntstrunc(zm_locale *locale, zm_wchar *text);
char *ZM_API zm_mbsntstrunc(zm_locale *locale, char *text);
}
