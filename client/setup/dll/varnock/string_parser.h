// Reads the entries of a string file:
//
//     - a comment
//     HELP_TEXT=##This is help, ##
//               ##continued.##
//
// The closing ## counts only at the end of a line or of the file, so a string may hold both number
// signs and line breaks.
#pragma once

#include "client/setup/dll/common/c_src/parsers/miniscan.h"

#include <string_view>

class string_parser
{
public:
    static constexpr size_t max_token_length = 255;
    static constexpr size_t max_text_length = 2048;

    // The scanner stands at the beginning of the file.
    explicit string_parser(ScannerInfo *scanner);

    // Steps to the next entry; false at the end of the file.
    bool next_entry();
    const char *token() const { return token_; }
    std::string_view text() const { return {text_, length_}; }

    // The file is UTF-16, or one of the strings so far was too long. Reading goes on regardless.
    bool format_error() const { return format_error_; }

private:
    bool take(std::string_view expected);
    bool skip_past(std::string_view mark);
    bool at_line_end();
    void read_text_part();
    void append(char c);

    ScannerInfo *scanner_;
    char token_[max_token_length + 1];
    char text_[max_text_length];
    size_t length_ = 0;
    bool format_error_ = false;
};
