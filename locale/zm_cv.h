// Code-set converters: tables compiled outside into conversion files (.cvo) that turn text of one
// code set into text of another.
//
// A converter is found by two code-set names, two locale names or specifiers, or a file name. It is
// only read by conversions: a stateful conversion keeps its shift state in the caller's record, so
// one converter serves several streams, and threads may share it (each failure writes its error
// word). No conversion allocates memory.
//
// Opening never leaves the result empty: on failure it holds a converter whose error word says why,
// either a new one, which is still to be released with zm_cv_unload, or one of the three static
// converters, which zm_cv_unload ignores and which convert nothing.
#pragma once

#include "locale/zm_table.h"

#include <cstddef>

// The leaf byte that begins every element of a converter's table.
enum : uint8_t {
    ZM_CV_COUNT = 0x07,       // number of output bytes
    ZM_CV_STOP = 0x08,        // the terminator's entry: a terminated input ends after it
    ZM_CV_CONVERTIBLE = 0x10, // set on entries of convertible characters, so that they are >= 8
    ZM_CV_SUBSTITUTE = 0x20,  // the output is a replacement character
    ZM_CV_SHIFT = 0x40,       // the output character belongs to shift state 1
    ZM_CV_SWITCH = 0x80,      // the next character is looked up in the other input table
};
inline constexpr uint8_t ZM_CV_NO_CONVERSION = 0x08; // leaf bytes below this have none

inline constexpr int ZM_CV_SHIFT_SEQUENCES = 4;
inline constexpr int ZM_CV_MAX_SHIFT_BYTES = 4;

struct zm_cv;

// One of the five conversion methods; see zm_cv_mconv for the arguments.
using zm_cv_method = int (*)(zm_cv *cv, const char **input, int *count, char **output, int *room,
                             int *substituted);

// Callers keep these objects, so the order of the fields is fixed.
struct zm_cv {
    int32_t error;           // last error number
    int32_t reserved;        // not used by the conversion
    int32_t input_stateful;  // non-zero: a second input table, and characters that switch tables
    int32_t output_stateful; // non-zero: the output uses shift sequences
    int32_t shift_lengths[ZM_CV_SHIFT_SEQUENCES]; // bytes of each shift sequence, 0 to 4
    int32_t target_min_len;                       // smallest output character
    int32_t target_max_len;                       // largest output character, 1 to 4
    int32_t third_limit;                          // read from the file and kept
    int32_t fourth_limit;                         // read from the file and kept
    int32_t source_min_len;                       // smallest input character
    int32_t source_max_len;                       // largest input character
    int32_t seventh_limit;                        // read from the file and kept
    float expansion;                              // the largest ratio of output to input bytes
    uint8_t shift_bytes[ZM_CV_SHIFT_SEQUENCES][ZM_CV_MAX_SHIFT_BYTES]; // each shift sequence
    zm_table *tables[2];  // the input tables: the first, and the second of a stateful input
    int32_t reserved_end; // 0
    zm_cv_method method;  // chosen at load; null while the converter has not loaded
};
static_assert(offsetof(zm_cv, error) == 0 && offsetof(zm_cv, shift_lengths) == 16 &&
              offsetof(zm_cv, target_min_len) == 32 && offsetof(zm_cv, source_min_len) == 48 &&
              offsetof(zm_cv, expansion) == 60 && offsetof(zm_cv, shift_bytes) == 64 &&
              offsetof(zm_cv, tables) == 80);
static_assert(sizeof(void *) != 4 || (offsetof(zm_cv, reserved_end) == 88 &&
                                      offsetof(zm_cv, method) == 92 && sizeof(zm_cv) == 96));

// The caller's record of a stateful conversion.
struct zm_cv_state {
    int32_t reset; // non-zero: every call starts from the first table and shift state 0
    int32_t close; // non-zero: the output goes back to shift state 0 at the end of the input
    int32_t table; // current input table, 0 or 1
    int32_t shift; // shift state of the output, 0 or 1
};
static_assert(sizeof(zm_cv_state) == 16 && offsetof(zm_cv_state, shift) == 12);

// The static converters: ZM_ENOMEM, ZM_EOPEN (no file, or unusable names) and ZM_EINVAL (a code
// set that the registry does not know).
extern zm_cv zm_cv_no_memory;
extern zm_cv zm_cv_cannot_open;
extern zm_cv zm_cv_unknown_codeset;

extern "C" {

// Loads a conversion file found by the data-file search. 0, or -1 with the error in the converter
// in the result.
int ZM_API zm_iconv_open1(zm_cv **result, const char *file_name);

// The file source_target.cvo. Equal names, or names longer than 1,018 characters together, give -1
// and the static ZM_EOPEN converter.
int ZM_API zm_iconv_open(zm_cv **result, const char *target, const char *source);

// By the code-set parts of two locale names (what follows the first "." up to a blank, "@" or the
// end). 1 when loaded; 0 and a null converter when the two are equal, as no conversion is needed.
int ZM_API zm_cv_open(zm_cv **result, const char *target_locale, const char *source_locale);

// By two locale specifiers, through the file named by their code-set numbers, source first. The
// directory, when given, is where the file is; otherwise it is searched for. 1 when loaded; 0 and a
// null converter for one code set; -1 on failure.
int ZM_API zm_cv_load(zm_cv **result, const char *target_spec, const char *source_spec,
                      const char *registry_path, const char *directory);

// 0, also for a static converter, which stays; -1 for null.
int ZM_API zm_cv_unload(zm_cv *cv);

// Converts the input at *input, of *count bytes or, for a null count, up to and including the
// character whose entry has the stop bit or the source's terminator (source_min_len zero bytes).
// The output goes to *output, or is only counted when the output pointer is null; *room is the
// space there. Pointers and counts are advanced in place, also on failure, where they stand at the
// character that failed. *substituted becomes 1 when a replacement character was used, else 0.
// 0, or -1 with ZM_EILSEQ (a character without a conversion), ZM_EINVAL (an incomplete one) or
// ZM_ETOOSMALL (no room for the next character). A null state record means a fresh one that resets
// and closes.
int ZM_API zm_cv_mconv(zm_cv *cv, zm_cv_state *state, const char **input, int *count, char **output,
                       int *room, int *substituted);
int ZM_API zm_miconv(zm_cv *cv, const char **input, int *count, char **output, int *room,
                     int *substituted);
// Only counts: the caller reads how far the room went down.
int ZM_API zm_mconvlen(zm_cv *cv, zm_cv_state *state, const char **input, int *count, int *room,
                       int *substituted);

double ZM_API zm_iconv_expansion(zm_cv *cv);
// Output room enough for n input bytes: n times the expansion factor rounded up.
int ZM_API zm_cv_outbuflen(zm_cv *cv, int n);
}
