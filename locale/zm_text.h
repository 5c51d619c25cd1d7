// Helpers for the library's own ASCII texts: names, paths and the syntax of data files. They do not
// depend on the C runtime's locale, and they allocate nothing.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

constexpr bool zm_ascii_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool zm_ascii_graph(int c)
{
    return c >= '!' && c <= '~';
}

constexpr bool zm_ascii_digit(int c)
{
    return c >= '0' && c <= '9';
}

constexpr char zm_ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char zm_ascii_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool zm_ascii_alpha(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool zm_ascii_alnum(int c)
{
    return zm_ascii_alpha(c) || zm_ascii_digit(c);
}

constexpr bool zm_ascii_xdigit(int c)
{
    return zm_ascii_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr bool zm_ascii_equal_nocase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, zm_ascii_lower, zm_ascii_lower);
}

// A caller's text, where null counts as empty.
constexpr std::string_view zm_view(const char *text)
{
    return text ? text : "";
}

// At least 1; a negative value has 1. The base is 2 or more.
constexpr int zm_num_digits(int64_t value, int base)
{
    int digits = 1;
    while ((value /= base) > 0)
        digits++;
    return digits;
}

// A text under construction. It is always terminated; what does not fit is cut off and noted.
template <size_t MaxLength> class zm_text
{
public:
    zm_text &add(char c)
    {
        if (length_ < MaxLength)
            text_[length_++] = c;
        else
            overflowed_ = true;
        return *this;
    }
    zm_text &add_mapped(std::string_view piece, char (*map)(char))
    {
        for (const char c : piece)
            add(map(c));
        return *this;
    }
    zm_text &add(std::string_view piece)
    {
        return add_mapped(piece, [](char c) { return c; });
    }
    zm_text &add_lower(std::string_view piece) { return add_mapped(piece, zm_ascii_lower); }
    zm_text &add_number(uint16_t number, int base = 10, int min_digits = 1)
    {
        for (int count = zm_num_digits(number, base); count < min_digits; count++)
            add('0');
        char digits[16];
        return add({digits, std::to_chars(digits, std::end(digits), number, base).ptr});
    }

    bool overflowed() const { return overflowed_; }
    const char *c_str() const { return text_; }
    std::string_view view() const { return {text_, length_}; }

    // Writes the text and its terminator; the result points at the terminator.
    char *copy_to(char *output) const { return std::copy_n(text_, length_ + 1, output) - 1; }

private:
    char text_[MaxLength + 1] = {};
    size_t length_ = 0;
    bool overflowed_ = false;
};

// Copies as much of a name into a fixed field as leaves room for the terminator.
template <size_t Size> void zm_store_name(char (&field)[Size], std::string_view name)
{
    zm_text<Size - 1>().add(name).copy_to(field);
}

// The name in a fixed field, even when whoever filled the field left no terminator.
template <size_t Size> std::string_view zm_stored_name(const char (&field)[Size])
{
    return {field, std::find(field, field + Size - 1, '\0')};
}
