// What the numeric, monetary and time formatters and parsers share: the conversion-specification
// parser, the integer field writer and reader, the reading of grouping lists, and small helpers
// over wide texts and display columns.
#pragma once

#include "locale/zm_char_walk.h"
#include "locale/zm_ctype.h"
#include "locale/zm_locale.h"
#include "locale/zm_memory.h"
#include "locale/zm_text.h"

#include <cstdarg>
#include <cstdint>

// Error numbers of these functions besides the library's common ones.
enum : int32_t {
    ZM_EEMPTYINPUT = 6,  // an empty multibyte text to convert
    ZM_EMONCONV = 20,    // an unknown monetary conversion, or a format that ends inside one
    ZM_EMISMATCH = 22,   // an unknown conversion, a literal that does not match, a bad field
    ZM_ESPEC = 45,       // a malformed width or precision
};

// The flag word of a specification.
enum : uint32_t {
    ZM_SPEC_GROUP = 0x001,
    ZM_SPEC_LEFT = 0x002,
    ZM_SPEC_PLUS = 0x004,
    ZM_SPEC_BLANK = 0x008,
    ZM_SPEC_ZERO = 0x010,
    ZM_SPEC_UPPER = 0x080,
    ZM_SPEC_ALTERNATE = 0x100,
    ZM_SPEC_ARGUMENTS = 0x200,
    ZM_SPEC_STAR = 0x400,
};

// The longest number text that the readers take.
inline constexpr int ZM_NUMBER_TEXT_MAX = 255;

// Walks a grouping list from the units digit: the size of the current group, 0 when no more
// separators come.
class zm_group_walk
{
public:
    explicit zm_group_walk(const zm_grouping &grouping)
        : grouping_(grouping),
          size_(grouping.count > 0 && grouping.sizes[0] > 0 ? grouping.sizes[0] : 0)
    {
    }
    int size() const { return size_; }
    void next()
    {
        if (size_ == 0 || repeating_)
            return;
        const int count = grouping_.count < ZM_MAX_GROUPS ? grouping_.count : ZM_MAX_GROUPS;
        if (++index_ >= count || grouping_.sizes[index_] == 0) {
            repeating_ = true;
            return;
        }
        size_ = grouping_.sizes[index_] > 0 ? grouping_.sizes[index_] : 0;
    }

private:
    const zm_grouping &grouping_;
    int index_ = 0;
    int size_ = 0;
    bool repeating_ = false;
};

// The separators that a run of `digits` digits gets.
int zm_count_separators(const zm_grouping &grouping, int digits);

// Display columns with the locale's class "full_width" looked up once. A character that is not
// printable counts one column.
class zm_columns
{
public:
    explicit zm_columns(zm_locale *locale);
    int of(zm_wchar value) const
    {
        if (value == 0)
            return 0;
        if (full_width_ == 0)
            return 1;
        const uint16_t classes = zm_wide_class(locale_, value);
        return (classes & ZM_CLASS_PRINT) && (classes & full_width_) ? 2 : 1;
    }
    int of(const zm_wchar *text) const // up to the 0
    {
        int width = 0;
        for (; text && *text; text++)
            width += of(*text);
        return width;
    }
    int of(const zm_wchar *text, int count) const
    {
        if (full_width_ == 0)
            return count;
        int width = 0;
        for (int i = 0; i < count; i++)
            width += of(text[i]);
        return width;
    }

private:
    zm_locale *locale_;
    uint32_t full_width_;
};

// Null counts as empty. Inline: the formatters measure signs and separators on every call.
inline int zm_wide_length(const zm_wchar *text)
{
    int length = 0;
    while (text && text[length])
        length++;
    return length;
}
// The length of `prefix` when the text begins with it, else 0 (also for an empty prefix).
int zm_wide_prefix(const zm_wchar *text, const zm_wchar *prefix);
inline bool zm_is_class(zm_locale *locale, zm_wchar value, int mask)
{
    return (zm_wide_class(locale, value) & mask) != 0;
}

// The value of a digit or letter (0-35), or 99.
inline int zm_digit_value(zm_wchar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    return 99;
}

inline bool zm_ascii_digit_wide(zm_wchar c)
{
    return c >= '0' && c <= '9';
}

// Widens a terminated multibyte text into a terminated buffer from zm_malloc; null with ZM_ENOMEM
// or ZM_EILSEQ. `count` gets the values before the 0.
zm_wchar *zm_widen_text(zm_locale *locale, const char *text, int *count = nullptr);
// A wide copy of a multibyte text for the length of a call: short texts stay on the stack.
class zm_widened
{
public:
    zm_widened(zm_locale *locale, const char *text);
    zm_widened(const zm_widened &) = delete;
    zm_widened &operator=(const zm_widened &) = delete;
    ~zm_widened()
    {
        if (text_ != small_)
            zm_free(text_);
    }
    zm_wchar *get() const { return text_; } // null with ZM_ENOMEM or ZM_EILSEQ

private:
    zm_wchar small_[128];
    zm_wchar *text_ = nullptr;
};

// Steps over `characters` characters of a multibyte text; null on an invalid one.
const char *zm_step_characters(zm_locale *locale, const char *text, int characters);

// One conversion specification after its %. The results are preset by the caller; `arguments`
// (with ZM_SPEC_ARGUMENTS in the flags) gives the ints for *. 0, or -1 with ZM_ESPEC.
int zm_parse_conv_spec(zm_locale *locale, const zm_wchar **cursor, int *justification,
                       zm_wchar *pad, int *width, int *precision, uint32_t *flags,
                       int *argument_number, va_list *arguments);
// The results of one specification, preset as the numeric and monetary callers preset them.
struct zm_conv_spec {
    int justification = 0;
    zm_wchar pad = ' ';
    int width = 0;
    int precision = -1;
    uint32_t flags = 0;
};

// zm_parse_conv_spec into a zm_conv_spec, without an argument-number slot.
inline int zm_parse_spec(zm_locale *locale, const zm_wchar **cursor, zm_conv_spec &spec,
                         va_list *arguments)
{
    // Most specifications are a conversion letter alone: no call for them.
    if (**cursor < 128 && zm_ascii_alpha(static_cast<int>(**cursor)))
        return 0;
    return zm_parse_conv_spec(locale, cursor, &spec.justification, &spec.pad, &spec.width,
                              &spec.precision, &spec.flags, nullptr, arguments);
}

int zm_parse_arg_number(zm_locale *locale, const zm_wchar **cursor, int *argument_number);
void zm_parse_conv_flags(const zm_wchar **cursor, uint32_t *flags);

// Writes an integer field: blanks outside the sign, zeros inside, the digits grouped with ', in
// `width` columns, at least `precision` digits. 0, or -1 with ZM_ERANGE (base) or ZM_ETOOSMALL
// (nothing is written then).
int zm_format_integer(zm_locale *locale, uint32_t value, int negative, int base, int *count,
                      int capacity, zm_wchar **output, int width, int precision, uint32_t flags);
// The same with the caller's columns, so that a formatter does not look them up per field.
int zm_format_integer(const zm_columns &columns, zm_locale *locale, uint32_t value, int negative,
                      int base, int *count, int capacity, zm_wchar **output, int width,
                      int precision, uint32_t flags);

// Reads an integer field of at most `width` columns (0 or less: no limit) and at least `minimum`
// characters, with the LC_NUMERIC separators when `grouping`. 0, or -1 (ZM_ERANGE when no digit
// came).
int zm_scan_int_field(zm_locale *locale, uint32_t *value, int *negative, int base,
                      const zm_wchar **cursor, int width, int minimum, int grouping = 0);
