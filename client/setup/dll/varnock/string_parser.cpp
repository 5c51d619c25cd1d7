// The string file grammar. It looks ahead by characters and never by tokens, because a long token
// would not fit back onto the scanner's push-back stack.
#include "client/setup/dll/varnock/string_parser.h"

namespace
{

constexpr std::string_view quote = "##";
constexpr char comment_start = '-';
constexpr char token_delimiters[] = "=#-";
constexpr std::string_view missing_text = "- no data -";

} // namespace

string_parser::string_parser(ScannerInfo *scanner) : scanner_(scanner)
{
    format_error_ = take("\xFF\xFE") || take("\xFE\xFF");
}

bool string_parser::next_entry()
{
    do {
        if (!scan_token(scanner_, token_, sizeof token_, nullptr, token_delimiters, false))
            return false;
        if (token_[0] == comment_start)
            skip_past("\n");
    } while (token_[0] == comment_start);

    if (!skip_past(quote)) {
        length_ = missing_text.copy(text_, sizeof text_);
        return true;
    }
    length_ = 0;
    do {
        read_text_part();
        scan_skip_white(scanner_);
    } while (take(quote));
    return true;
}

// Consumes `expected` if that comes next, and nothing otherwise.
bool string_parser::take(std::string_view expected)
{
    if (expected.empty())
        return true;
    char c;
    if (!scan_getc(scanner_, &c))
        return false;
    if (c == expected.front() && take(expected.substr(1)))
        return true;
    scan_ungetc(scanner_, c);
    return false;
}

// False when the file ends first.
bool string_parser::skip_past(std::string_view mark)
{
    for (char skipped; !take(mark);)
        if (!scan_getc(scanner_, &skipped))
            return false;
    return true;
}

bool string_parser::at_line_end()
{
    char c;
    if (!scan_getc(scanner_, &c))
        return true;
    scan_ungetc(scanner_, c);
    return c == '\r' || c == '\n';
}

// Collects up to the closing quote or the end of the file.
void string_parser::read_text_part()
{
    for (;;) {
        if (take(quote)) {
            if (at_line_end())
                return;
            scan_unget_string(scanner_, quote.data());
        }
        char c;
        if (!scan_getc(scanner_, &c))
            return;
        append(c);
    }
}

void string_parser::append(char c)
{
    if (length_ < max_text_length)
        length_++;
    else
        format_error_ = true;
    text_[length_ - 1] = c;
}
