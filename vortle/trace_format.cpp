// A record's format comes from another process and is never handed to printf: each conversion is
// interpreted here, and written straight into the output buffer by its own conversion routine (the
// view spends its time here, once per record). A line is put together in full before any of it is
// written; only a memory dump goes out as it is formed, so that what one record asks for never
// grows the memory in use.
#include "vortle/trace_format.h"

#include "oslib/oslib.h"
#include "vortle/server_memory.h"
#include "vortle/trace_names.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <io.h>
#include <span>

namespace
{

// Longer texts are cut; a text keeps one byte for the terminator that it once had.
constexpr size_t prefix_size = 1024;
constexpr size_t message_size = 4096;

constexpr int skelm_component = 18;
constexpr char format_error[] = "**FMTERR**";

// What the argument words of a skelm record hold.
enum { skelm_component_text, skelm_file, skelm_line, skelm_stamp, skelm_values };

// Text of at most Size - 1 bytes; what goes beyond is dropped.
template <size_t Size> class bounded_text
{
public:
    void put(char c)
    {
        if (size_ < Size - 1)
            bytes_[size_++] = c;
    }
    void put(std::string_view text)
    {
        const size_t length = std::min(text.size(), Size - 1 - size_);
        std::memcpy(bytes_ + size_, text.data(), length);
        size_ += length;
    }
    void pad_to(size_t start, size_t width)
    {
        while (size_ - start < width && size_ < Size - 1)
            bytes_[size_++] = ' ';
    }
    // Left-justified in a field of the width, as "%-Ns".
    void field(std::string_view text, size_t width)
    {
        const size_t start = size_;
        put(text);
        pad_to(start, width);
    }
    size_t size() const { return size_; }
    std::string_view view() const { return {bytes_, size_}; }
    void clear() { size_ = 0; }

private:
    char bytes_[Size];
    size_t size_ = 0;
};

// The digits of a number in a base, as printf's d, x and o conversions write them.
struct digits {
    digits(int32_t value) : length(std::to_chars(text, std::end(text), value).ptr - text) {}
    digits(uint32_t value, int base)
        : length(std::to_chars(text, std::end(text), value, base).ptr - text)
    {
    }
    operator std::string_view() const { return {text, length}; }

    char text[16];
    size_t length;
};

// The view's output. The C runtime's text mode turns each newline into CR LF a byte at a time,
// which costs more than forming the lines: during a view the stream is in binary mode and the same
// bytes are made here in bulk. What is written is in the C runtime's buffer at once, so that the
// flush in every exit of the program still writes it.
class view_output
{
public:
    static void begin()
    {
        std::fflush(stdout);
        // Fewer, larger writes; the buffer is empty, so it may be replaced.
        static const bool buffered = std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16) == 0;
        (void)buffered;
        previous_mode_ = _setmode(_fileno(stdout), _O_BINARY);
        convert_ = previous_mode_ == _O_TEXT;
    }
    static void end()
    {
        std::fflush(stdout);
        if (previous_mode_ != -1)
            _setmode(_fileno(stdout), previous_mode_);
        previous_mode_ = -1;
        convert_ = false;
    }
    static void write(std::string_view text)
    {
        if (!convert_) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
        // Each piece converted into a buffer of twice its size, and written in one go.
        static char converted[2 * 8192];
        while (!text.empty()) {
            const std::string_view piece = text.substr(0, sizeof converted / 2);
            text.remove_prefix(piece.size());
            size_t length = 0;
            for (const char *at = piece.data(), *end = at + piece.size(); at < end;) {
                const auto *newline = static_cast<const char *>(std::memchr(at, '\n', end - at));
                const char *stop = newline ? newline : end;
                std::memcpy(converted + length, at, stop - at);
                length += stop - at;
                if (newline) {
                    converted[length++] = '\r';
                    converted[length++] = '\n';
                }
                at = stop + (newline != nullptr);
            }
            std::fwrite(converted, 1, length, stdout);
        }
    }

private:
    static inline int previous_mode_ = -1;
    static inline bool convert_ = false;
};

// What a memory dump writes, gathered a few kilobytes at a time.
class dump_text
{
public:
    void put(std::string_view bytes)
    {
        if (size_ + bytes.size() > sizeof bytes_)
            flush();
        std::memcpy(bytes_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void flush()
    {
        view_output::write({bytes_, size_});
        size_ = 0;
    }

private:
    char bytes_[message_size]; // more than any one piece
    size_t size_ = 0;
};

// The record's output: memory dumps, which precede the line, go out as they come.
class record_output
{
public:
    // With `writing` off nothing is kept: the record is only checked.
    explicit record_output(bool writing) : writing_(writing) {}

    void start_dump()
    {
        if (!writing_)
            return;
        dump_put(text.view());
        text.clear();
    }
    void dump_put(std::string_view bytes) { dump_.put(bytes); }
    // The rest of the dumps, before the line that they precede.
    void finish_dumps() { dump_.flush(); }
    bool writing() const { return writing_; }

    bounded_text<message_size> text; // after the line's prefix

private:
    bool writing_;
    dump_text dump_;
};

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

// printf's e, f and g with their precision of 6, both correctly rounded. What is not a number is
// left to printf, whose spelling of it is its own.
template <size_t Size> void put_double(bounded_text<Size> &text, char conversion, double value)
{
    char piece[prefix_size];
    if (!std::isfinite(value)) {
        const char format[] = {'%', conversion, '\0'};
        std::snprintf(piece, sizeof piece, format, value);
        return text.put(piece);
    }
    const char lower = static_cast<char>(conversion | 0x20);
    const auto form = lower == 'f'   ? std::chars_format::fixed
                      : lower == 'e' ? std::chars_format::scientific
                                     : std::chars_format::general;
    const auto [end, error] = std::to_chars(piece, std::end(piece), value, form, 6);
    if (error != std::errc())
        return;
    if (conversion != lower)
        std::transform(piece, end, piece, [](char c) { return c == 'e' ? 'E' : c; });
    text.put(std::string_view(piece, end));
}

template <size_t Size>
void put_number(bounded_text<Size> &text, char conversion, std::span<const uint32_t> words)
{
    switch (conversion) {
    case 'd':
    case 'i':
    case 'l':
        return text.put(digits(static_cast<int32_t>(words[0])));
    case 'x':
    case 'X':
    case 'p':
        return text.put(digits(words[0], 16));
    case 'o':
        return text.put(digits(words[0], 8));
    case 'c':
        if (const char c = static_cast<char>(words[0])) // a NUL ended the text it went into
            text.put(c);
        return;
    default:
        put_double(text, conversion, std::bit_cast<double>(uint64_t{words[1]} << 32 | words[0]));
    }
}

// "%8x" and " %2x" without printf.
void put_right(record_output &output, std::string_view text, size_t width)
{
    static constexpr char blanks[] = "        ";
    if (text.size() < width)
        output.dump_put({blanks, width - text.size()});
    output.dump_put(text);
}

bool dump_memory(record_output &output, shm_addr address, uint32_t length)
{
    const auto *bytes = server_object<const signed char>(address, length);
    if (!bytes && length > 0)
        return false;
    if (!output.writing())
        return true;
    output.start_dump();
    for (uint32_t i = 0; i < length; i++) {
        if (i % 16 == 0) {
            output.dump_put("\n");
            put_right(output, digits(address + i, 16), 8);
            output.dump_put(":");
        }
        output.dump_put(" ");
        put_right(output, digits(static_cast<uint32_t>(int32_t{bytes[i]}), 16), 2);
    }
    return true;
}

// Formats one conversion and drops the words that it takes.
bool convert(record_output &output, bool trusted, char conversion, std::span<const uint32_t> &words)
{
    const size_t count = words_taken_by(conversion);
    if (count == 0) {
        output.text.put('%');
        if (conversion != '%')
            output.text.put(conversion);
        return true;
    }
    if (count > words.size() || (!trusted && (conversion == 's' || conversion == 'r'))) {
        output.text.put(format_error);
        return true;
    }

    const auto taken = words.first(count);
    words = words.subspan(count);
    if (conversion == 'r')
        return dump_memory(output, taken[0], taken[1]);
    if (conversion != 's') {
        put_number(output.text, conversion, taken);
        return true;
    }
    const auto text = server_text(taken[0]);
    if (text)
        output.text.put(*text);
    return text.has_value();
}

// A backslash or a percent sign at the very end is plain text.
bool format_trace_message(record_output &output, bool trusted, std::string_view format,
                          const uint32_t (&arguments)[TRACE_ARGUMENT_WORDS])
{
    std::span<const uint32_t> words = arguments;
    const char *at = format.data(), *const end = at + format.size();
    while (at < end) {
        const char c = *at++;
        if ((c != '\\' && c != '%') || at == end) {
            output.text.put(c);
            continue;
        }
        const char letter = *at++;
        if (c == '\\')
            output.text.put(unescape(letter));
        else if (!convert(output, trusted, letter, words))
            return false;
    }
    return true;
}

// The record's line without its memory dumps.
class line_text
{
public:
    void put_prefix(std::string_view text) { prefix_.put(text); }
    bounded_text<prefix_size> &prefix() { return prefix_; }

    void write(const bounded_text<message_size> &message)
    {
        const auto prefix = prefix_.view(), text = message.view();
        const size_t length = prefix.size() + text.size() + 1;
        std::memcpy(line_, prefix.data(), prefix.size());
        std::memcpy(line_ + prefix.size(), text.data(), text.size());
        line_[length - 1] = '\n';
        view_output::write({line_, length});
    }

private:
    bounded_text<prefix_size> prefix_;
    char line_[prefix_size + message_size + 1];
};

// A copy's worth of a column text: the server may overwrite its terminator meanwhile.
std::optional<std::string_view> column_text(shm_addr address)
{
    const auto text = server_text(address);
    return text ? std::optional(text->substr(0, prefix_size)) : std::nullopt;
}

// A column: the text left-justified in its width, and the blank after it.
template <size_t Size> void column(bounded_text<Size> &prefix, std::string_view text, size_t width)
{
    prefix.field(text, width);
    prefix.put(' ');
}

// The full layouts: component, feature, file, line, pid, time, stamp, csvr, thrd, trans, rstcb and
// session.
template <size_t Size>
void full_columns(bounded_text<Size> &prefix, const trace_record &record,
                  std::string_view component, std::string_view file, int32_t line,
                  size_t line_width, std::string_view stamp)
{
    column(prefix, component, 10);
    column(prefix, trace_id_name(record.feature, trace_features), 10);
    column(prefix, file, 10);
    column(prefix, digits(line), line_width);
    column(prefix, digits(record.pid), 5);
    column(prefix, trace_time_text(record.time), 8);
    column(prefix, stamp, 5);
    column(prefix, digits(record.csvr), 4);
    column(prefix, digits(record.thrd), 4);
    column(prefix, digits(record.trans, 16), 8);
    column(prefix, digits(record.rstcb, 16), 8);
    column(prefix, digits(record.session), 7);
}

// The short layouts: file, line and session.
template <size_t Size>
void short_columns(bounded_text<Size> &prefix, std::string_view file, int32_t line, int32_t session)
{
    column(prefix, file, 10);
    column(prefix, digits(line), 4);
    column(prefix, digits(session), 7);
}

bool plain_line(const trace_record &record, bool trusted, bool full)
{
    const auto file = column_text(record.file);
    const auto format = server_text(record.format);
    if (!file || !format)
        return false;
    // A dump goes out before the line is done; a record that is then found damaged must not have
    // written any of it.
    const bool dumps = trusted && format->find("%r") != format->npos;
    if (dumps) {
        record_output check(false);
        if (!format_trace_message(check, trusted, *format, record.arguments))
            return false;
    }
    record_output message(true);
    if (!format_trace_message(message, trusted, *format, record.arguments))
        return false;
    message.finish_dumps();

    static line_text line;
    auto &prefix = line.prefix();
    prefix.clear();
    if (full)
        full_columns(prefix, record, trace_id_name(record.component, trace_components), *file,
                     record.line, 5, digits(static_cast<int32_t>(record.stamp)));
    else
        short_columns(prefix, *file, record.line, record.session);
    line.write(message.text);
    return true;
}

bool skelm_columns(const trace_record &record, bool full)
{
    const uint32_t *words = record.arguments;
    const auto component = column_text(words[skelm_component_text]);
    const auto file = column_text(words[skelm_file]);
    if (!component || !file)
        return false;

    static line_text line;
    auto &prefix = line.prefix();
    prefix.clear();
    const auto line_number = static_cast<int32_t>(words[skelm_line]);
    if (full) {
        full_columns(prefix, record, *component, *file, line_number, 4,
                     digits(words[skelm_stamp], 16));
    } else {
        short_columns(prefix, *file, line_number, record.session);
        // "%8s": right-justified.
        if (component->size() < 8)
            prefix.put(std::string_view("        ", 8 - component->size()));
        prefix.put(*component);
        prefix.put(' ');
    }
    // Its own piece of output once, so it has a limit of its own.
    bounded_text<message_size> values;
    for (int i = 0; i < 5; i++) {
        if (i > 0)
            values.put(' ');
        values.field(digits(words[skelm_values + i], 16), 8);
    }
    line.write(values);
    return true;
}

} // namespace

bool format_trace_record(const trace_record &record, const trace_buffer_header &header, bool plain,
                         bool full)
{
    return plain || record.component != skelm_component
               ? plain_line(record, record.stamp >= header.stamp, full)
               : skelm_columns(record, full);
}

void trace_output_begin()
{
    view_output::begin();
}

void trace_output_write(std::string_view text)
{
    view_output::write(text);
}

void trace_output_end()
{
    view_output::end();
}

void print_column_header(bool full)
{
    char header[prefix_size];
    if (full)
        std::snprintf(header, sizeof header,
                      "%-10s %-10s %-10s %-5s %-5s %-8s %-5s %-4s %-4s %-8s %-8s %-7s %-7s\n",
                      "Component", "Feature", "File", "Line", "Pid", "Time", "Stamp", "csvr",
                      "thrd", "trans", "rstcb", "session", "MESSAGE");
    else
        std::snprintf(header, sizeof header, "%-10s %-4s %-8s\n", "File", "Line", "session");
    view_output::write(header);
}

// Records come in runs of the same second, and local time is dear: both conversions are kept
// until their second changes, and the clock is read again only with a new second of a record or
// after many records. The view runs on one thread.
const char *trace_time_text(int32_t time)
{
    static std::time_t now_seen = -1, then_seen = -1;
    static std::tm today, then_local;
    static bool then_valid;
    static unsigned calls_since_clock;
    auto &result = tls_block.trace_time_text;

    const std::time_t then = time;
    if (then == then_seen && ++calls_since_clock < 1000)
        return then_valid ? result : "";
    calls_since_clock = 0;
    // The C runtime's time() looks up the time zone on every call; the clock does not.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (now == now_seen && then == then_seen)
        return then_valid ? result : "";
    if (now != now_seen) {
        today = *std::localtime(&now);
        now_seen = now;
    }
    if (then != then_seen) {
        const std::tm *local = std::localtime(&then);
        then_valid = local != nullptr;
        if (local)
            then_local = *local;
        then_seen = then;
    }
    if (!then_valid)
        return ""; // before 1970

    bounded_text<sizeof result> text;
    const auto two = [&](int value) {
        if (value >= 0 && value < 10)
            text.put('0');
        text.put(digits(value));
    };
    const bool same_day =
        then_local.tm_year == today.tm_year && then_local.tm_yday == today.tm_yday;
    two(same_day ? then_local.tm_hour : then_local.tm_mon + 1);
    text.put(same_day ? ':' : '/');
    two(same_day ? then_local.tm_min : then_local.tm_mday);
    text.put(same_day ? ':' : '/');
    two(same_day ? then_local.tm_sec : then_local.tm_year);
    const auto view = text.view();
    result[view.copy(result, sizeof result - 1)] = '\0';
    return result;
}
