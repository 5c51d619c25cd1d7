// The scanner. It works on bytes, so it does not depend on the locale or the code page.
#include "client/setup/dll/common/c_src/parsers/miniscan.h"

#include "client/setup/dll/common/c_src/memory/cmem.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace
{

// Collects a token in the caller's buffer, always terminated; what does not fit is dropped.
class token_buffer
{
public:
    token_buffer(char *buffer, size_t size) : buffer_(buffer), size_(size)
    {
        if (size_ > 0)
            buffer_[0] = '\0';
    }

    void append(char c)
    {
        if (length_ + 1 >= size_)
            return;
        buffer_[length_++] = c;
        buffer_[length_] = '\0';
    }

private:
    char *buffer_;
    size_t size_;
    size_t length_ = 0;
};

bool contains(std::string_view set, char c)
{
    return set.find(c) != set.npos;
}

bool is_white(char c)
{
    return contains(" \t\n\r\v\f", c);
}

void detach_source(ScannerInfo *scanner)
{
    if (scanner->reader)
        bfile_close(std::exchange(scanner->reader, nullptr));
    scanner->source = source_none;
}

bool read_source(ScannerInfo *scanner, char *c)
{
    if (scanner->source == source_file && bfile_getc(scanner->reader, c))
        return true;
    if (scanner->source == source_string && scanner->position < scanner->length) {
        *c = scanner->text[scanner->position++];
        return true;
    }
    detach_source(scanner);
    return false;
}

// Consumes the next character only when `wanted` accepts it.
bool take_if(ScannerInfo *scanner, char *c, auto wanted)
{
    if (!scan_getc(scanner, c))
        return false;
    if (wanted(*c))
        return true;
    scan_ungetc(scanner, *c);
    return false;
}

token_kind read_token(ScannerInfo *scanner, token_buffer token, std::string_view delimiters,
                      bool keep_white)
{
    char c;
    bool white_seen = false, newline_seen = false;
    while (take_if(scanner, &c, is_white)) {
        white_seen = true;
        newline_seen |= c == '\n';
        if (keep_white)
            token.append(c);
    }
    if (white_seen && keep_white)
        return token_white_space;
    if (newline_seen && contains(delimiters, '\n')) {
        token.append('\n');
        return token_newline;
    }
    if (white_seen && contains(delimiters, ' ')) {
        token.append(' ');
        return token_white_space;
    }

    if (!scan_getc(scanner, &c))
        return token_none;
    token.append(c);
    if (contains(delimiters, c))
        return token_delimiter;
    const auto in_word = [&](char next) { return !is_white(next) && !contains(delimiters, next); };
    while (take_if(scanner, &c, in_word))
        token.append(c);
    return token_word;
}

} // namespace

ScannerInfo *scan_init(ScannerInfo *scanner, const char *path, const char *text)
{
    if (scanner)
        *scanner = {};
    else if ((scanner = cmem_new<ScannerInfo>()))
        scanner->owned = true;
    else
        return nullptr;

    if (path)
        scan_open_file(scanner, path);
    else if (text)
        scan_set_string(scanner, text, std::strlen(text));
    return scanner;
}

void scan_close(ScannerInfo *scanner)
{
    detach_source(scanner);
    if (scanner->owned)
        cmem_free(scanner);
}

bool scan_open_file(ScannerInfo *scanner, const char *path)
{
    detach_source(scanner);
    scanner->reader = bfile_new(nullptr, path);
    if (!scanner->reader)
        return false;
    scanner->source = source_file;
    scanner->line = 1;
    return true;
}

void scan_set_string(ScannerInfo *scanner, const char *text, size_t length)
{
    detach_source(scanner);
    scanner->source = source_string;
    scanner->text = text;
    scanner->length = length;
    scanner->position = 0;
    scanner->line = 1;
}

bool scan_getc(ScannerInfo *scanner, char *c)
{
    if (scanner->pushed_count > 0)
        *c = scanner->pushed[--scanner->pushed_count];
    else if (!read_source(scanner, c))
        return false;
    if (*c == '\n')
        scanner->line++;
    return true;
}

void scan_ungetc(ScannerInfo *scanner, char c)
{
    if (scanner->pushed_count == sizeof scanner->pushed)
        return;
    scanner->pushed[scanner->pushed_count++] = c;
    if (c == '\n')
        scanner->line--;
}

void scan_unget_string(ScannerInfo *scanner, const char *text)
{
    for (size_t left = std::strlen(text); left > 0; left--)
        scan_ungetc(scanner, text[left - 1]);
}

void scan_skip_white(ScannerInfo *scanner)
{
    for (char c; take_if(scanner, &c, is_white);) {
    }
}

bool scan_token(ScannerInfo *scanner, char *buffer, size_t size, token_kind *kind,
                const char *delimiters, bool keep_white)
{
    const token_kind found =
        read_token(scanner, {buffer, size}, delimiters ? delimiters : "", keep_white);
    if (kind)
        *kind = found;
    return found != token_none;
}
