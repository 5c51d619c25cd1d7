// Token readers. They read one character ahead at most, which is all that ungetc promises.
#include "locale/zm_tokens.h"

#include "locale/zm_text.h"

#include <cmath>
#include <cstdio>

namespace
{

constexpr int MAX_INT_LENGTH = 40;
constexpr int MAX_DOUBLE_LENGTH = 80;
constexpr int MAX_HEX_DIGITS = 8;

// The next character if `accept` takes it; otherwise EOF, and the character stays in the stream.
int take_if(zm_stream stream, bool (*accept)(int), decltype(&zm_ext_getc) read = _zm_ext_fgetc)
{
    const int c = read(stream);
    if (c == EOF || accept(c))
        return c;
    _zm_ext_ungetc(c, stream);
    return EOF;
}

void skip_while(zm_stream stream, bool (*accept)(int))
{
    while (take_if(stream, accept) != EOF)
        continue;
}

// The first character is taken whatever it is, which lets a sign pass.
template <size_t MaxLength> zm_text<MaxLength> read_number(zm_stream stream, bool (*accept)(int))
{
    zm_tok_skip_space(stream);
    zm_text<MaxLength> text;
    for (int c = _zm_ext_fgetc(stream); c != EOF; c = take_if(stream, accept))
        if (text.add(static_cast<char>(c)).view().size() == MaxLength)
            break;
    return text;
}

bool is_float_character(int c)
{
    return zm_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

struct hex_field {
    uint32_t value = 0;
    bool well_formed = true;
};

hex_field read_hex(zm_stream stream, int count)
{
    hex_field field;
    for (int i = 0; i < std::min(count, MAX_HEX_DIGITS); i++) {
        const int c = _zm_ext_getc(stream);
        field.value <<= 4;
        if (zm_ascii_digit(c))
            field.value |= c - '0';
        else if (zm_ascii_xdigit(c))
            field.value |= zm_ascii_lower(static_cast<char>(c)) - 'a' + 10;
        else
            field.well_formed = false;
    }
    return field;
}

} // namespace

void zm_tok_skip_space(zm_stream stream)
{
    skip_while(stream, zm_ascii_space);
}

std::optional<int32_t> zm_tok_checked_int(zm_stream stream)
{
    const auto text = read_number<MAX_INT_LENGTH>(stream, zm_ascii_digit);
    skip_while(stream, zm_ascii_digit);

    std::string_view number = text.view();
    if (number.starts_with('+'))
        number.remove_prefix(1);
    int32_t value = 0;
    const std::errc error = std::from_chars(number.data(), number.data() + number.size(), value).ec;
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return number.starts_with('-') ? INT32_MIN : INT32_MAX;
    return value;
}

int32_t zm_tok_int(zm_stream stream)
{
    return zm_tok_checked_int(stream).value_or(0);
}

// Not strtod, whose result depends on the C runtime's locale, and whose copy in the Windows runtime
// leaves an exit handler in the process, which crashes it once a program that loaded vortle.exe to
// call the library has unloaded it.
double zm_tok_double(zm_stream stream)
{
    const auto text = read_number<MAX_DOUBLE_LENGTH>(stream, is_float_character);
    std::string_view number = text.view();
    if (number.starts_with('+') && !number.substr(1).starts_with('-'))
        number.remove_prefix(1);
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec ==
        std::errc::result_out_of_range) {
        // As strtod: too large an exponent gives a huge value, too small a one 0.
        const size_t exponent = number.find_first_of("Ee");
        const bool tiny = exponent != number.npos && number.substr(exponent + 1).starts_with('-');
        value = tiny ? 0.0 : number.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

std::optional<uint32_t> zm_tok_checked_hex(zm_stream stream, int count)
{
    const hex_field field = read_hex(stream, count);
    return field.well_formed ? std::optional(field.value) : std::nullopt;
}

uint32_t zm_tok_hex(zm_stream stream, int count)
{
    return read_hex(stream, count).value;
}

int zm_hex_digit_value(zm_stream stream)
{
    return static_cast<int>(zm_tok_hex(stream, 1));
}

uint8_t zm_tok_hex_byte(zm_stream stream)
{
    return static_cast<uint8_t>(zm_tok_hex(stream, 2));
}

uint32_t zm_tok_hex32(zm_stream stream)
{
    zm_tok_skip_space(stream);
    return zm_tok_hex(stream, MAX_HEX_DIGITS);
}

int zm_tok_word(char *buffer, int size, zm_stream stream)
{
    const auto in_word = [](int c) { return !zm_ascii_space(c); };
    int length = 0;
    for (int c; length < size - 1 && (c = take_if(stream, in_word, _zm_ext_getc)) != EOF;)
        buffer[length++] = static_cast<char>(c);
    if (size > 0)
        buffer[length] = '\0';
    return 0;
}
