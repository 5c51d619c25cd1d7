// The process's client locale: its set-up from the user's settings, and the code-set conversions
// of text between the client and the database.
#pragma once

#include <cstdint>

struct zm_cv;
struct zm_locale;

// Sets the client locale up on first use: 0, or a negative code after which a later call retries.
// One thread runs the set-up; its own look-ups meanwhile get 0, and other threads wait for its end
// and get its result. The code is also left in the thread's locale status word.
int32_t locale_env_ensure_init();

// The client locale object: null until a set-up provides one. A set-up, or a test, stores it here.
zm_locale *&client_locale();

enum : int16_t { LOCALE_SETUP_CLIENT = 1 };

// Runs the set-up of a mode: only LOCALE_SETUP_CLIENT is known (else ERR_LOCALE_ARGUMENT).
int32_t locale_env_init(int mode);

// Installs the client runtime's 18 functions into the locale library's hooks; -1 when one fails.
int32_t locale_register_callbacks(int mode);

constexpr int LOCALE_SPEC_MAX = 285;  // the longest specifier that locale_create takes
constexpr int LOCALE_NAME_SIZE = 37; // a category's locale name and its terminator

// Creates a locale from a simple or per-category specifier, falling back to the operating-system
// form ("os/" and the name) of names that have no locale file. Sets flags[i] of each category (in
// the order of locale_setup_state::names) to 1 for a locale file of its own name, 0 for the
// fallback. 0, or a negative code or -1 with the code in the status word.
int32_t locale_create(zm_locale **result, const char *spec, int16_t flags[6]);

// What the last successful set-up found; read it after locale_env_ensure_init returned 0.
struct locale_setup_state {
    int16_t mode;
    int16_t done;                     // bit `mode` after a successful set-up
    zm_locale *database_locale;       // the client locale
    zm_cv *to_database;               // null when the code sets are the same
    zm_cv *to_client;                 // null when the code sets are the same
    char names[6][LOCALE_NAME_SIZE]; // CTYPE, COLLATE, NUMERIC, MONETARY, TIME, MESSAGES
    int16_t found_as_file[6];         // 1: a locale file of the name; 0: the fallback form
    int dbnls;                        // DBNLS as the set-up saw it
    int runs;                         // set-ups run so far, failed ones included
};
const locale_setup_state &locale_setup();

// Checks DBDATE: 0 when unset or well formed, ERR_DATE_FORMAT when malformed.
int32_t dbdate_check();
// The rules of DBDATE for one value.
int32_t dbdate_check_value(const char *value);

// Converts a source (a terminated one for a null length) into the buffer and terminates it; the
// number of bytes written. Output that does not fit is cut and `truncated` set, which still counts
// as success. Without a converter copies at most size - 1 bytes and returns 0. -1 with the code in
// the status word: ERR_LOCALE_CONVERSION_ARGUMENT, ERR_LOCALE_BAD_CHARACTER, ERR_LOCALE_CONVERSION.
int32_t cvt_string_to_buffer(zm_cv *cv, const char *source, const int *source_length, char *buffer,
                             int size, int *truncated);
// cvt_access and cvt_chdir are in host.h.
