// A character and token scanner over a file or a string, with push-back.
#pragma once

#include "client/setup/dll/common/c_src/parsers/bfile.h"

#include <cstddef>

enum scan_source { source_none = 0, source_file = 1, source_string = 2 };

enum token_kind {
    token_none = 0,
    token_word = 1,
    token_newline = 6,
    token_white_space = 7,
    token_delimiter = 200,
};

struct ScannerInfo {
    scan_source source;   // none again once the source has ended
    BufferedFile *reader; // of a file source
    const char *text;     // of a string source; not copied
    size_t length;        // of the text
    size_t position;      // of the next character in the text
    int line;             // of the next character, from 1
    char pushed[128];     // the push-back stack
    size_t pushed_count;  // characters on it
    bool owned;           // allocated by scan_init
};

// Clears the record, or allocates one when given null (null when that fails), and attaches the
// file, else the text, else nothing. A file that cannot be opened leaves it without a source.
ScannerInfo *scan_init(ScannerInfo *scanner, const char *path, const char *text);

// Releases the source, and the record itself when scan_init allocated it.
void scan_close(ScannerInfo *scanner);

// Each replaces the previous source.
bool scan_open_file(ScannerInfo *scanner, const char *path);
void scan_set_string(ScannerInfo *scanner, const char *text, size_t length);

// False at the end of the source.
bool scan_getc(ScannerInfo *scanner, char *c);

// What does not fit on the push-back stack is lost; of a text, that is its beginning.
void scan_ungetc(ScannerInfo *scanner, char c);
void scan_unget_string(ScannerInfo *scanner, const char *text);

void scan_skip_white(ScannerInfo *scanner);

// Reads a word, or one character of `delimiters` (which may be null, as may `kind`); false at the
// end of the source. White space is skipped, unless `keep_white` asks for it as it stands or the
// delimiters hold a newline or a blank, which then stands for the whole run. A token that does not
// fit into `size` bytes is consumed whole and stored cut.
bool scan_token(ScannerInfo *scanner, char *buffer, size_t size, token_kind *kind,
                const char *delimiters, bool keep_white);
