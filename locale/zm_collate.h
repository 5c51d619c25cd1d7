// Collation: compares by the locale's LC_COLLATE weights, sort keys whose byte order is the same
// order, and compares by code value.
//
// Compares give a negative, zero or positive result, and 0 on an error with the error stored (2 null
// arguments, 56 one count -1 and the other not, 1 an invalid character, 3 no memory), so a caller
// that must tell equal from failed clears the error word first. Counted forms take -1 for a
// terminated string. Callers reach the forms that suit a locale through its dispatch words.
#pragma once

#include "locale/zm_locale.h"

extern "C" {

// The general forms, over wide strings and over multibyte strings widened first.
int ZM_API _dlv_zm_full_wcscoll(zm_locale *locale, const zm_wchar *s1, int n1, const zm_wchar *s2,
                                int n2);
int ZM_API zm_full_wcscoll(zm_locale *locale, const zm_wchar *s1, const zm_wchar *s2);
int ZM_API _dlv_zm_im_mbfscoll(zm_locale *locale, const char *s1, int n1, const char *s2, int n2);
int ZM_API _zm_im_mbscoll(zm_locale *locale, const char *s1, const char *s2);

// Single-byte code sets, without widening or allocating: collation with expansions only, with
// collating elements only, and with backward levels or nothing special.
int ZM_API _dlv_zm_is_mbfscoll_exp(zm_locale *locale, const char *s1, int n1, const char *s2,
                                   int n2);
int ZM_API _zm_is_mbscoll_exp(zm_locale *locale, const char *s1, const char *s2);
int ZM_API _dlv_zm_is_mbfscoll_elem(zm_locale *locale, const char *s1, int n1, const char *s2,
                                    int n2);
int ZM_API _zm_is_mbscoll_elem(zm_locale *locale, const char *s1, const char *s2);
int ZM_API _dlv_zm_is_mbfscoll_back(zm_locale *locale, const char *s1, int n1, const char *s2,
                                    int n2);
int ZM_API _zm_is_mbscoll_back(zm_locale *locale, const char *s1, const char *s2);

// Sort keys: at most `size` bytes written; the result is the key's full length without its final
// 0 byte (size or more: the key was cut), -1 on error.
int ZM_API zm_wcsxfrm(zm_locale *locale, char *key, const zm_wchar *text, int size);
int ZM_API zm_full_mbsxfrm(zm_locale *locale, char *key, const char *text, int size);

// By code value.
int ZM_API zm_wcscmp(const zm_wchar *s1, const zm_wchar *s2);
int ZM_API _dlv_zm_wcfscmp(const zm_wchar *s1, int n1, const zm_wchar *s2, int n2);
int ZM_API zm_wcsncmp(const zm_wchar *s1, const zm_wchar *s2, int n);
int ZM_API zm_full_mbsncmp(zm_locale *locale, const char *s1, const char *s2, int n);
int ZM_API zm_full_mbscmp(zm_locale *locale, const char *s1, const char *s2);
int ZM_API _dlv_zm_mbscmp(zm_locale *locale, const char *s1, int n1, const char *s2, int n2);

// Thai collation of a single-byte Thai code set: a leading vowel sorts after the consonant that
// follows it, and tone marks only decide between strings that are otherwise equal.
int ZM_API _dlv_zm_thaismoncoll(zm_locale *locale, const char *s1, int n1, const char *s2, int n2);
int ZM_API _zm_thaismocoll(zm_locale *locale, const char *s1, const char *s2);
// Copies min(size, 256) bytes of the key (zero-filled behind a shorter key); the full key length.
int ZM_API _zm_thaismoxfrm(zm_locale *locale, char *key, const char *text, int size);
}
