// The string functions in three families: wide strings, terminated multibyte strings, and multibyte
// strings with explicit byte counts.
//
// Multibyte functions step by whole characters of the locale's code set and never cut one; the
// counted forms read nothing at or beyond their counts. A count of -1 means a terminated string; of
// two counts, one -1 and the other not is ZM_ECOUNTS, any other negative count ZM_ERANGE. Searches
// that find nothing return null with the error word set to 0, so an error word other than 0 tells a
// failure. Finding a character or a sub-string compares bytes; the span and set functions compare
// wide values.
#pragma once

#include "locale/zm_locale.h"

extern "C" {

// Wide copies. The locale may be null: then no error is stored. The result is the length of the
// first argument after the call (_dlv_zm_wcsncpy: the values taken from the source), or -1. A
// negative n copies nothing.
int ZM_API _dlv_zm_wcscat(zm_locale *locale, zm_wchar *s1, int s1_length, const zm_wchar *s2,
                          int s2_length);
int ZM_API _dlv_zm_wcscpy(zm_locale *locale, zm_wchar *dst, const zm_wchar *src, int n);
// Terminated: at most n values before the source's 0, then zeros up to n values.
int ZM_API _dlv_zm_wcsncpy(zm_locale *locale, zm_wchar *dst, const zm_wchar *src, int src_length,
                           int n);
int ZM_API _dlv_zm_wcsncat(zm_locale *locale, zm_wchar *s1, int s1_length, const zm_wchar *s2,
                           int s2_length, int n);
// The terminated forms of those; the first argument, or null.
zm_wchar *ZM_API zm_wcscat(zm_wchar *s1, const zm_wchar *s2);
zm_wchar *ZM_API zm_wcscpy(zm_wchar *dst, const zm_wchar *src);
zm_wchar *ZM_API zm_wcsncpy(zm_wchar *dst, const zm_wchar *src, int n);
zm_wchar *ZM_API zm_wcsncat(zm_wchar *s1, const zm_wchar *s2, int n);

// Wide searches. In the terminated forms the value 0 finds the terminating 0.
const zm_wchar *ZM_API _dlv_zm_wcschr(zm_locale *locale, const zm_wchar *text, int length,
                                      zm_wchar value);
const zm_wchar *ZM_API zm_wcschr(zm_locale *locale, const zm_wchar *text, zm_wchar value);
const zm_wchar *ZM_API _dlv_zm_wcsrchr(zm_locale *locale, const zm_wchar *text, int length,
                                       zm_wchar value);
const zm_wchar *ZM_API zm_wcsrchr(zm_locale *locale, const zm_wchar *text, zm_wchar value);
int ZM_API _dlv_zm_wcsspn(zm_locale *locale, const zm_wchar *text, int length, const zm_wchar *set,
                          int set_length);
int ZM_API zm_wcsspn(zm_locale *locale, const zm_wchar *text, const zm_wchar *set);
int ZM_API _dlv_zm_wcscspn(zm_locale *locale, const zm_wchar *text, int length, const zm_wchar *set,
                           int set_length);
int ZM_API zm_wcscspn(zm_locale *locale, const zm_wchar *text, const zm_wchar *set);
const zm_wchar *ZM_API _dlv_zm_wcspbrk(zm_locale *locale, const zm_wchar *text, int length,
                                       const zm_wchar *set, int set_length);
const zm_wchar *ZM_API zm_wcspbrk(zm_locale *locale, const zm_wchar *text, const zm_wchar *set);
// An empty sub-string is found at the start.
const zm_wchar *ZM_API _dlv_zm_wcswcs(zm_locale *locale, const zm_wchar *text, int length,
                                      const zm_wchar *sub, int sub_length);
const zm_wchar *ZM_API zm_wcswcs(zm_locale *locale, const zm_wchar *text, const zm_wchar *sub);

// Terminated multibyte copies: the first argument, or null with ZM_ENULL, ZM_EILSEQ or, for a
// negative character count, ZM_ENEGATIVE.
char *ZM_API zm_full_mbscat(zm_locale *locale, char *s1, const char *s2);
char *ZM_API zm_full_mbscpy(zm_locale *locale, char *dst, const char *src);
// The first n characters, and a terminator.
char *ZM_API zm_mbsncpy(zm_locale *locale, char *dst, const char *src, int n);
char *ZM_API zm_mbsncat(zm_locale *locale, char *s1, const char *s2, int n);

// Terminated multibyte searches. The terminator is never found; an empty sub-string is found at the
// first character of a string that has one.
const char *ZM_API zm_full_mbschr(zm_locale *locale, const char *text, const char *character);
const char *ZM_API zm_full_mbsrchr(zm_locale *locale, const char *text, const char *character);
int ZM_API zm_full_mbscspn(zm_locale *locale, const char *text, const char *set);
int ZM_API zm_full_mbsspn(zm_locale *locale, const char *text, const char *set);
const char *ZM_API zm_full_mbspbrk(zm_locale *locale, const char *text, const char *set);
const char *ZM_API zm_full_mbsmbs(zm_locale *locale, const char *text, const char *sub);

// Counted multibyte copies, in bytes. A zero byte is a character like any other, and a character
// must end within its count (ZM_EINVAL). The catenation and the whole copies check what they
// copied, which stays copied when the check fails; a negative number of characters is
// ZM_ENEGATIVE. The results: the bytes of the first argument after the call (the terminated
// catenation and whole copy: with the terminator; _dlv_zm_mbsncpy: the bytes copied before any
// terminator), or -1.
int ZM_API _dlv_zm_mbscat(zm_locale *locale, char *s1, int s1_bytes, const char *s2, int s2_bytes);
int ZM_API _dlv_zm_mbscpy(zm_locale *locale, char *dst, const char *src, int n);
// The first n characters within the source's bytes; the terminated form adds a terminator.
int ZM_API _dlv_zm_mbsncpy(zm_locale *locale, char *dst, const char *src, int src_bytes, int n);
int ZM_API _dlv_zm_mbsncat(zm_locale *locale, char *s1, int s1_bytes, const char *s2, int s2_bytes,
                           int n);

// Counted multibyte searches. The character to find is the one that starts at `character`, within
// `character_bytes` (-1: up to four bytes). A set of counted bytes that holds no character fails.
const char *ZM_API _dlv_zm_mbschr(zm_locale *locale, const char *text, int bytes,
                                  const char *character, int character_bytes);
const char *ZM_API _dlv_zm_mbsrchr(zm_locale *locale, const char *text, int bytes,
                                   const char *character, int character_bytes);
int ZM_API _dlv_zm_mbscspn(zm_locale *locale, const char *text, int bytes, const char *set,
                           int set_bytes);
int ZM_API _dlv_zm_mbsspn(zm_locale *locale, const char *text, int bytes, const char *set,
                          int set_bytes);
const char *ZM_API _dlv_zm_mbspbrk(zm_locale *locale, const char *text, int bytes, const char *set,
                                   int set_bytes);
const char *ZM_API _dlv_zm_mbsmbs(zm_locale *locale, const char *text, int bytes, const char *sub,
                                  int sub_bytes);
// Characters up to and including the last that is not a trailing blank.
int ZM_API _dlv_zm_mbsntslen(zm_locale *locale, const char *text, int bytes);
}
