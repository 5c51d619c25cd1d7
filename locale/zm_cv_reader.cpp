// Reads a conversion file (.cvo), a text file:
//
//   FILE_TYPE=codeset_conversion_object
//   COMPILER_VERSION=9
//   KEY=n                                       n header lines in all; the rest are skipped
//   input-stateful output-stateful
//   four shift sequences, each a hex length digit and two hex digits a byte, without separators
//   target-min target-max third fourth source-min source-max seventh expansion-factor
//   the first input table, and the second of a stateful input (zm_table_reader.cpp)
//
// A table element is a leaf byte and its output bytes, each as two hex digits. The file is outside
// input: whatever would not fit the object (a sequence or an element longer than its room, a cut
// table) is refused with ZM_EOPEN, so that a conversion never reads past what was stored.
#include "locale/zm_cv_internal.h"
#include "locale/zm_debug_log.h"
#include "locale/zm_tokens.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstring>
#include <string_view>

namespace
{

constexpr int HEADER_LINE_SIZE = 128; // 127 characters and the terminator
constexpr int FIXED_HEADER_LINES = 3;
constexpr char FILE_TYPE_LINE[] = "FILE_TYPE=codeset_conversion_object";
constexpr char VERSION_LINE[] = "COMPILER_VERSION=9";

struct stream_closer {
    zm_stream stream;
    ~stream_closer() { _zm_ext_fclose(stream); }
};

// One line; a longer one is read to its end, and only its first 127 characters are kept.
bool read_line(zm_stream stream, char (&line)[HEADER_LINE_SIZE])
{
    if (!_zm_ext_fgets(line, HEADER_LINE_SIZE, stream))
        return false;
    char rest[HEADER_LINE_SIZE];
    for (const char *piece = line; !std::string_view(piece).ends_with('\n');)
        if (!(piece = _zm_ext_fgets(rest, HEADER_LINE_SIZE, stream)))
            break;
    return true;
}

// The line without its last character, which is the newline.
std::string_view header_text(const char (&line)[HEADER_LINE_SIZE])
{
    std::string_view text(line);
    text.remove_suffix(!text.empty());
    return text;
}

bool read_header(zm_cv *cv, zm_stream stream)
{
    char line[HEADER_LINE_SIZE];
    if (!read_line(stream, line))
        return zm_fail(cv, ZM_EOPEN), false;
    if (header_text(line) != FILE_TYPE_LINE) {
        zm_debug_log("Invalid CVO file. Wrong FILE_TYPE.");
        return zm_fail(cv, ZM_EOPEN), false;
    }
    if (!read_line(stream, line))
        return zm_fail(cv, ZM_EOPEN), false;
    if (header_text(line) != VERSION_LINE) {
        zm_debug_log("Invalid CVO file. Wrong Version.");
        return zm_fail(cv, ZM_EOPEN), false;
    }
    if (!read_line(stream, line))
        return zm_fail(cv, ZM_EOPEN), false;
    std::string_view count = header_text(line);
    if (count.find('=') == count.npos)
        return zm_fail(cv, ZM_EOPEN), false;
    count.remove_prefix(count.find('=') + 1);
    while (!count.empty() && (count.front() == ' ' || count.front() == '\t'))
        count.remove_prefix(1);
    int lines = 0;
    if (count.empty() ||
        std::from_chars(count.data(), count.data() + count.size(), lines).ec != std::errc())
        return zm_fail(cv, ZM_EOPEN), false;
    for (int i = FIXED_HEADER_LINES; i < lines; i++)
        if (!read_line(stream, line))
            return zm_fail(cv, ZM_EOPEN), false;
    return true;
}

bool read_int(zm_stream stream, int32_t &value)
{
    const auto number = zm_tok_checked_int(stream);
    value = number.value_or(0);
    return number.has_value();
}

bool read_shift_sequences(zm_cv *cv, zm_stream stream)
{
    zm_tok_skip_space(stream);
    for (int i = 0; i < ZM_CV_SHIFT_SEQUENCES; i++) {
        const auto length = zm_tok_checked_hex(stream, 1);
        if (!length || *length > ZM_CV_MAX_SHIFT_BYTES)
            return false;
        cv->shift_lengths[i] = static_cast<int32_t>(*length);
        for (uint32_t j = 0; j < *length; j++) {
            const auto byte = zm_tok_checked_hex(stream, 2);
            if (!byte)
                return false;
            cv->shift_bytes[i][j] = static_cast<uint8_t>(*byte);
        }
    }
    return true;
}

// The table reader gives the element's size: the leaf byte and room for target_max_len bytes.
bool read_element(zm_stream stream, void *element, int element_size)
{
    auto *bytes = static_cast<uint8_t *>(element);
    std::memset(bytes, 0, element_size);
    const auto leaf = zm_tok_checked_hex(stream, 2);
    if (!leaf || static_cast<int>(*leaf & ZM_CV_COUNT) > element_size - 1)
        return false;
    bytes[0] = static_cast<uint8_t>(*leaf);
    for (uint32_t i = 1; i <= (*leaf & ZM_CV_COUNT); i++) {
        const auto byte = zm_tok_checked_hex(stream, 2);
        if (!byte)
            return false;
        bytes[i] = static_cast<uint8_t>(*byte);
    }
    return true;
}

bool read_table(zm_cv *cv, zm_stream stream, zm_table *&slot)
{
    const uint8_t no_conversion[ZM_MAX_CHAR_BYTES + 1] = {};
    slot = zm_table_create(cv->target_max_len + 1, 0, no_conversion);
    if (!slot)
        return zm_fail(cv, ZM_ENOMEM), false;
    if (zm_table_read(stream, slot, ZM_MAX_CHAR_BYTES, read_element) == 0)
        return true;
    // A malformed or cut-off table is a file that cannot be used, like one with a wrong header.
    const int32_t error = zm_table_error(slot);
    zm_set_error(cv, error == ZM_EBADFILE ? ZM_EOPEN : error);
    return false;
}

bool read_body(zm_cv *cv, zm_stream stream)
{
    int32_t *const limits[] = {&cv->target_min_len, &cv->target_max_len, &cv->third_limit,
                               &cv->fourth_limit,   &cv->source_min_len, &cv->source_max_len,
                               &cv->seventh_limit};
    bool ok = read_int(stream, cv->input_stateful) && read_int(stream, cv->output_stateful) &&
              read_shift_sequences(cv, stream);
    for (int32_t *limit : limits)
        ok = ok && read_int(stream, *limit);
    if (!ok)
        return zm_fail(cv, ZM_EOPEN), false;
    // Callers size buffers by the factor, so it must be a number that they can use.
    const double expansion = zm_tok_double(stream);
    if (!(expansion >= 0 && expansion <= FLT_MAX))
        return zm_fail(cv, ZM_EOPEN), false;
    cv->expansion = static_cast<float>(expansion);
    if (cv->target_max_len < 1 || cv->target_max_len > ZM_MAX_CHAR_BYTES) {
        zm_debug_log("cv->target_max_len should be in range 1..4");
        return zm_fail(cv, ZM_EOPEN), false;
    }
    return read_table(cv, stream, cv->tables[0]) &&
           (!cv->input_stateful || read_table(cv, stream, cv->tables[1]));
}

} // namespace

zm_cv_method zm_cv_choose_method(const zm_cv *cv)
{
    constexpr bool little_endian = std::endian::native == std::endian::little;
    if (!cv->input_stateful && cv->source_min_len == 2 && cv->source_max_len == 2 && little_endian)
        return zm_cv_convert_2byte_source;
    if (!cv->output_stateful && cv->target_min_len == 2 && cv->target_max_len == 2 && little_endian)
        return zm_cv_convert_2byte_target;
    if (!cv->input_stateful && !cv->output_stateful && cv->source_max_len == 1 &&
        cv->target_max_len == 1)
        return zm_cv_convert_bytemap;
    return zm_cv_convert_general;
}

int zm_cv_read(zm_cv *cv, zm_stream stream)
{
    {
        const stream_closer closer{stream};
        if (!read_header(cv, stream) || !read_body(cv, stream))
            return -1;
    }
    cv->method = zm_cv_choose_method(cv);
    zm_debug_log("CVO file loaded successfully.");
    return 0;
}
