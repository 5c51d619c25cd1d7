// A record's format comes from another process and is never handed to printf: each conversion is
// interpreted here. A line is put together in full before any of it is written.
#include "vortle/trace_format.h"

#include "oslib/oslib.h"
#include "vortle/server_memory.h"
#include "vortle/trace_names.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <span>

namespace
{

// Longer texts are cut.
constexpr size_t prefix_size = 1024;
constexpr size_t message_size = 4096;

constexpr int skelm_component = 18;
constexpr char format_error[] = "**FMTERR**";

// What the argument words of a skelm record hold.
enum { skelm_component_text, skelm_file, skelm_line, skelm_stamp, skelm_values };

[[gnu::format(printf, 2, 3)]] void append(std::string &text, const char *format, ...)
{
    char piece[prefix_size];
    va_list values;
    va_start(values, format);
    std::vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    text += piece;
}

void append_cut(std::string &message, std::string_view text)
{
    message += text.substr(0, message_size - 1 - message.size());
}

// A copy, because the server may overwrite the terminator while the text is being used.
std::optional<std::string> column_text(shm_addr address)
{
    const auto text = server_text(address);
    return text ? std::optional<std::string>(text->substr(0, prefix_size)) : std::nullopt;
}

char unescape(char letter)
{
    constexpr std::string_view letters = "abfnrtv", codes = "\a\b\f\n\r\t\v";
    const size_t index = letters.find(letter);
    return index == letters.npos ? letter : codes[index];
}

size_t words_taken_by(char conversion)
{
    if (std::string_view("dixXocpls").find(conversion) != std::string_view::npos)
        return 1;
    return std::string_view("eEfgGr").find(conversion) != std::string_view::npos ? 2 : 0;
}

std::string number_text(char conversion, std::span<const uint32_t> words)
{
    std::string text;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'l':
        append(text, "%d", words[0]);
        break;
    case 'x':
    case 'X':
    case 'p':
        append(text, "%x", words[0]);
        break;
    case 'o':
        append(text, "%o", words[0]);
        break;
    case 'c':
        append(text, "%c", words[0]);
        break;
    default:
        const char format[] = {'%', conversion, '\0'};
        append(text, format, std::bit_cast<double>(uint64_t{words[1]} << 32 | words[0]));
    }
    return text;
}

bool dump_memory(trace_message &output, shm_addr address, uint32_t length)
{
    const auto *bytes = server_object<const signed char>(address, length);
    if (!bytes && length > 0)
        return false;
    output.dumps += output.text;
    output.text.clear();
    for (uint32_t i = 0; i < length; i++) {
        if (i % 16 == 0)
            append(output.dumps, "\n%8x:", address + i);
        append(output.dumps, " %2x", bytes[i]);
    }
    return true;
}

// Formats one conversion and drops the words that it takes.
bool convert(trace_message &output, bool trusted, char conversion, std::span<const uint32_t> &words)
{
    const size_t count = words_taken_by(conversion);
    if (count == 0) {
        const char both[] = {'%', conversion};
        append_cut(output.text, {both, conversion == '%' ? 1u : 2u});
        return true;
    }
    if (count > words.size() || (!trusted && (conversion == 's' || conversion == 'r'))) {
        append_cut(output.text, format_error);
        return true;
    }

    const auto taken = words.first(count);
    words = words.subspan(count);
    if (conversion == 'r')
        return dump_memory(output, taken[0], taken[1]);
    if (conversion != 's') {
        append_cut(output.text, number_text(conversion, taken));
        return true;
    }
    const auto text = server_text(taken[0]);
    if (text)
        append_cut(output.text, *text);
    return text.has_value();
}

std::optional<std::string> plain_line(const trace_record &record, bool trusted, bool full)
{
    const auto file = column_text(record.file);
    const auto format = server_text(record.format);
    trace_message message;
    if (!file || !format || !format_trace_message(message, trusted, *format, record.arguments))
        return std::nullopt;

    std::string line = std::move(message.dumps);
    if (full)
        append(line, "%-10s %-10s %-10s %-5d %-5d %-8s %-5d %-4d %-4d %-8x %-8x %-7d ",
               trace_id_name(record.component, trace_components),
               trace_id_name(record.feature, trace_features), file->c_str(), record.line,
               record.pid, trace_time_text(record.time), record.stamp, record.csvr, record.thrd,
               record.trans, record.rstcb, record.session);
    else
        append(line, "%-10s %-4d %-7d ", file->c_str(), record.line, record.session);
    return line + message.text;
}

std::optional<std::string> skelm_columns(const trace_record &record, bool full)
{
    const uint32_t *words = record.arguments;
    const auto component = column_text(words[skelm_component_text]);
    const auto file = column_text(words[skelm_file]);
    if (!component || !file)
        return std::nullopt;

    std::string line;
    if (full)
        append(line, "%-10s %-10s %-10s %-4d %-5d %-8s %-5x %-4d %-4d %-8x %-8x %-7d ",
               component->c_str(), trace_id_name(record.feature, trace_features), file->c_str(),
               words[skelm_line], record.pid, trace_time_text(record.time), words[skelm_stamp],
               record.csvr, record.thrd, record.trans, record.rstcb, record.session);
    else
        append(line, "%-10s %-4d %-7d %8s ", file->c_str(), words[skelm_line], record.session,
               component->c_str());
    const uint32_t *values = words + skelm_values;
    append(line, "%-8x %-8x %-8x %-8x %-8x", values[0], values[1], values[2], values[3], values[4]);
    return line;
}

} // namespace

bool format_trace_message(trace_message &output, bool trusted, std::string_view format,
                          const uint32_t (&arguments)[TRACE_ARGUMENT_WORDS])
{
    std::span<const uint32_t> words = arguments;
    while (!format.empty()) {
        // A backslash or a percent sign at the very end is plain text.
        const size_t special = format.substr(0, format.size() - 1).find_first_of("\\%");
        append_cut(output.text, format.substr(0, special));
        if (special == format.npos)
            break;
        const char letter = format[special + 1];
        if (format[special] == '\\')
            append_cut(output.text, std::string(1, unescape(letter)));
        else if (!convert(output, trusted, letter, words))
            return false;
        format.remove_prefix(special + 2);
    }
    return true;
}

bool format_trace_record(const trace_record &record, const trace_buffer_header &header, bool plain,
                         bool full)
{
    auto line = plain || record.component != skelm_component
                    ? plain_line(record, record.stamp >= header.stamp, full)
                    : skelm_columns(record, full);
    if (!line)
        return false;
    *line += '\n';
    std::fwrite(line->data(), 1, line->size(), stdout);
    return true;
}

void print_column_header(bool full)
{
    if (full)
        std::printf("%-10s %-10s %-10s %-5s %-5s %-8s %-5s %-4s %-4s %-8s %-8s %-7s %-7s\n",
                    "Component", "Feature", "File", "Line", "Pid", "Time", "Stamp", "csvr", "thrd",
                    "trans", "rstcb", "session", "MESSAGE");
    else
        std::printf("%-10s %-4s %-8s\n", "File", "Line", "session");
}

const char *trace_time_text(int32_t time)
{
    const std::time_t now = std::time(nullptr), then = time;
    const std::tm today = *std::localtime(&now);
    const std::tm *local = std::localtime(&then);
    if (!local)
        return ""; // before 1970

    std::string text;
    if (local->tm_year == today.tm_year && local->tm_yday == today.tm_yday)
        append(text, "%02d:%02d:%02d", local->tm_hour, local->tm_min, local->tm_sec);
    else
        append(text, "%02d/%02d/%02d", local->tm_mon + 1, local->tm_mday, local->tm_year);
    auto &result = tls_block.trace_time_text;
    result[text.copy(result, sizeof result - 1)] = '\0';
    return result;
}
