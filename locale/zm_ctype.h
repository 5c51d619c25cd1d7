// Character classes, case mapping and the information items of a locale, and the library's
// versions.
//
// A character's class word is its element in the LC_CTYPE character table; the locale's own class
// numbered n has the mask 2048 << n. Its case partner comes from the case table, whose elements
// index the case pairs from 1; index 0, an index above the pair count, a 0 in the pair and a partner
// that is no character of the code set all mean that the character maps to itself.
#pragma once

#include "locale/zm_locale.h"

enum : int {
    ZM_CLASS_UPPER = 1,
    ZM_CLASS_LOWER = 2,
    ZM_CLASS_ALPHA = 4,
    ZM_CLASS_DIGIT = 8,
    ZM_CLASS_SPACE = 16,
    ZM_CLASS_CNTRL = 32,
    ZM_CLASS_PUNCT = 64,
    ZM_CLASS_GRAPH = 128,
    ZM_CLASS_PRINT = 256,
    ZM_CLASS_XDIGIT = 512,
    ZM_CLASS_BLANK = 1024,
    ZM_CLASS_ALNUM = ZM_CLASS_ALPHA | ZM_CLASS_DIGIT,
};

// The highest class number whose mask fits in 32 bits.
inline constexpr int ZM_MAX_CLASS_NUMBER = 20;

// Information items of zm_nl_langinfo.
enum : int {
    ZM_ITEM_D_T_FMT = 0,
    ZM_ITEM_DAY_1 = 1,     // to 7
    ZM_ITEM_ABDAY_1 = 8,   // to 14
    ZM_ITEM_MON_1 = 15,    // to 34
    ZM_ITEM_ABMON_1 = 35,  // to 54
    ZM_ITEM_RADIXCHAR = 55,
    ZM_ITEM_THOUSEP,
    ZM_ITEM_YESSTR,
    ZM_ITEM_NOSTR,
    ZM_ITEM_CRNCYSTR,
    ZM_ITEM_CODESET,
    ZM_ITEM_D_FMT,
    ZM_ITEM_T_FMT,
    ZM_ITEM_T_FMT_AMPM,
    ZM_ITEM_AM_STR,
    ZM_ITEM_PM_STR,
    ZM_ITEM_ERA,
    ZM_ITEM_ERA_D_FMT,
    ZM_ITEM_ERA_D_T_FMT,
    ZM_ITEM_ERA_T_FMT,
    ZM_ITEM_ALT_DIGITS,
    ZM_ITEM_YESEXPR,
    ZM_ITEM_NOEXPR,
    ZM_ITEM_CALENDAR,
};

extern "C" {

// The mask of a class name: the twelve standard names, then the locale's own, compared exactly.
// 0, without an error, for any other name.
uint32_t ZM_API zm_ctype(zm_locale *locale, const char *name);

// The character's class word ANDed with the mask; 0 with ZM_EILSEQ for no character.
int ZM_API _zm_im_iswctype(zm_locale *locale, zm_wchar value, int mask);
int ZM_API _zm_im_ismctype(zm_locale *locale, const char *character, int mask);
// Within `bytes` (-1: the text is terminated); ZM_EINVAL when the character needs more.
int ZM_API _dlv_zm_im_ismctype(zm_locale *locale, const char *text, int bytes, int mask);

// The partner, or the value itself; a value that is no character comes back with ZM_EILSEQ.
zm_wchar ZM_API _zm_im_towupper(zm_locale *locale, zm_wchar value);
zm_wchar ZM_API _zm_im_towlower(zm_locale *locale, zm_wchar value);

// Writes the case-changed character and returns (bytes consumed << 8) | bytes written. Invalid
// bytes are copied up to and including the one that made them invalid, with ZM_EILSEQ.
int ZM_API _zm_im_tomupper(zm_locale *locale, char *output, const char *character);
int ZM_API _zm_im_tomlower(zm_locale *locale, char *output, const char *character);
// The same within `bytes`; 0, writing nothing, for an invalid or incomplete character.
int ZM_API _dlv_zm_im_tomupper(zm_locale *locale, char *output, const char *text, int bytes);
int ZM_API _dlv_zm_im_tomlower(zm_locale *locale, char *output, const char *text, int bytes);

// The case-changed copy of a terminated string, terminated. The bytes before the terminator; -1 on
// an invalid character. Size the output with zm_case_conv_outbuflen.
int ZM_API zm_tombsupper(zm_locale *locale, char *output, const char *text);
int ZM_API zm_tombslower(zm_locale *locale, char *output, const char *text);
// The same for wide strings: 0, or -1 with ZM_EILSEQ for a value that is no character.
int ZM_API zm_towcsupper(zm_locale *locale, zm_wchar *output, const zm_wchar *text);
int ZM_API zm_towcslower(zm_locale *locale, zm_wchar *output, const zm_wchar *text);

// n times the case expansion factor rounded up: the output bytes that case mapping of n bytes may
// need. -1 with ZM_ERANGE when that is negative or does not fit.
int ZM_API zm_case_conv_outbuflen(zm_locale *locale, int n);

// The locale's text for an item, owned by the locale. Null with ZM_ERANGE for a month beyond the
// locale's months, null without an error for an unknown item.
const char *ZM_API zm_nl_langinfo(zm_locale *locale, int item);
const zm_wchar *ZM_API zm_wc_nl_langinfo(zm_locale *locale, int item);

zm_lconv *ZM_API zm_localeconv(zm_locale *locale);

const char *ZM_API zm_version();
const char *ZM_API zm_cm_version(); // of the code-set registry files
const char *ZM_API zm_lc_version(); // of the locale object files
const char *ZM_API zm_cv_version(); // of the conversion object files

// The longest and shortest character of the code set; the shortest is also the terminator's size.
int ZM_API zm_mb_loc_max(zm_locale *locale);
int ZM_API zm_mb_loc_min(zm_locale *locale);
}
