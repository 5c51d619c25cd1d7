// The layouts of the viewer as the plainest code writes them: vsnprintf into strings.
#include "testsupport/simserver/trace_reference.h"

#include "vortle/server_memory.h"
#include "vortle/trace_names.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <ctime>
#include <span>

namespace test
{
namespace
{

// Both sizes count a terminator: one append adds at most 1023 characters, and a message holds at
// most 4095.
constexpr size_t prefix_size = 1024, message_size = 4096;

[[gnu::format(printf, 2, 3)]] void append(std::string &text, const char *format, ...)
{
    char piece[prefix_size];
    va_list values;
    va_start(values, format);
    std::vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    text += piece;
}

// Message text grows only through here, so its size never passes 4095 and the subtraction cannot
// wrap. Once the message is full, further text is dropped without a sign.
void append_cut(std::string &message, std::string_view text)
{
    message += text.substr(0, message_size - 1 - message.size());
}

std::string column(shm_addr address)
{
    return std::string(server_text(address).value_or("?").substr(0, prefix_size));
}

// Gives the clock time for a record of today and the date for one of another day. The result is
// empty when localtime cannot convert the value.
std::string time_text(int32_t time)
{
    const std::time_t now = std::time(nullptr), then = time;
    // Copied, not kept as a pointer: localtime may return the same buffer again, and the second
    // call would then overwrite today's date.
    const std::tm today = *std::localtime(&now);
    const std::tm *local = std::localtime(&then);
    std::string text;
    if (!local)
        return text;
    // tm_year counts from 1900, so 9 March 2024 comes out as 03/09/124.
    if (local->tm_year == today.tm_year && local->tm_yday == today.tm_yday)
        append(text, "%02d:%02d:%02d", local->tm_hour, local->tm_min, local->tm_sec);
    else
        append(text, "%02d/%02d/%02d", local->tm_mon + 1, local->tm_mday, local->tm_year);
    return text.substr(0, 15);
}

// The dumps, which come first, and the message text.
std::pair<std::string, std::string> message(const trace_record &record, bool trusted)
{
    // Walks the format from left to right while `words` shrinks from the front, so each conversion
    // takes the next unused argument words. An unreadable format gives an empty message.
    std::string dumps, text;
    std::string_view format = server_text(record.format).value_or("");
    std::span<const uint32_t> words = record.arguments;
    while (!format.empty()) {
        // The last character is left out of the search, so a lone % or backslash at the end is
        // plain text and format[special + 1] exists whenever something is found.
        const size_t special = format.substr(0, format.size() - 1).find_first_of("\\%");
        append_cut(text, format.substr(0, special));
        if (special == format.npos)
            break;
        const char letter = format[special + 1];
        format.remove_prefix(special + 2);
        if (format[-2] == '\\') {
            // The two strings run in parallel: the position of the letter in one picks the control
            // character in the other. A letter that is not listed stands for itself, as a doubled
            // backslash does.
            constexpr std::string_view letters = "abfnrtv", codes = "\a\b\f\n\r\t\v";
            const size_t index = letters.find(letter);
            append_cut(text, std::string(1, index == letters.npos ? letter : codes[index]));
            continue;
        }
        const std::string_view one = "dixXocpls", two = "eEfgGr";
        // Counts the 32-bit words that the conversion takes: a double needs two, and so does %r,
        // with an address and a length.
        const size_t count = one.find(letter) != one.npos   ? 1
                             : two.find(letter) != two.npos ? 2
                                                            : 0;
        // An unknown conversion is printed as it stands and %% as a single %; neither takes a
        // word.
        if (count == 0) {
            const char both[] = {'%', letter};
            append_cut(text, {both, letter == '%' ? 1u : 2u});
            continue;
        }
        // No words are taken here, so the next conversion starts at the word where this one would
        // have. Without trust, %s and %r are refused because they would follow an address out of
        // the record.
        if (count > words.size() || (!trusted && (letter == 's' || letter == 'r'))) {
            append_cut(text, "**FMTERR**");
            continue;
        }
        const auto taken = words.first(count);
        words = words.subspan(count);
        std::string piece;
        switch (letter) {
        // The text so far moves in front of the dump and the message starts empty again, with its
        // full 4095 characters to fill. The dump itself has no such limit.
        case 'r': {
            dumps += text;
            text.clear();
            // Signed on purpose of the layout: a byte from 0x80 up is widened with its sign, so
            // 0x80 prints as ffffff80, while 0x01 prints as " 1".
            const auto *bytes = shm_at<const signed char>(taken[0]);
            for (uint32_t i = 0; i < taken[1]; i++) {
                if (i % 16 == 0)
                    append(dumps, "\n%8x:", taken[0] + i);
                append(dumps, " %2x", bytes[i]);
            }
            continue;
        }
        case 's':
            piece = server_text(taken[0]).value_or("");
            break;
        case 'd':
        case 'i':
        // %l is complete in itself and prints in decimal, so "%lx" with 4096 gives "4096x".
        case 'l':
            append(piece, "%d", taken[0]);
            break;
        case 'x':
        case 'X':
        case 'p':
            append(piece, "%x", taken[0]);
            break;
        case 'o':
            append(piece, "%o", taken[0]);
            break;
        // A zero character adds nothing, because append takes the piece as a C string.
        case 'c':
            append(piece, "%c", taken[0]);
            break;
        default:
            // The low half of the double comes first: the words 0 and 0x3FF80000 join to
            // 0x3FF8000000000000, which is 1.5.
            const char conversion[] = {'%', letter, '\0'};
            append(piece, conversion, std::bit_cast<double>(uint64_t{taken[1]} << 32 | taken[0]));
        }
        append_cut(text, piece);
    }
    return {dumps, text};
}

std::string line(const trace_record &record, uint32_t stamp, bool plain, bool full)
{
    std::string line;
    const uint32_t *words = record.arguments;
    // Unless `plain` is set, component 18 has a fixed layout without a format: words 0 and 1 are
    // the addresses of the component and file texts, word 2 is the line, word 3 the stamp in hex,
    // and words 4 to 8 are printed in hex.
    if (plain || record.component != 18) {
        // A record older than the given stamp is not trusted, so its %s and %r show **FMTERR**;
        // its file column is still read.
        auto [dumps, text] = message(record, record.stamp >= stamp);
        line = dumps;
        if (full)
            append(line, "%-10s %-10s %-10s %-5d %-5d %-8s %-5d %-4d %-4d %-8x %-8x %-7d ",
                   trace_id_name(record.component, trace_components),
                   trace_id_name(record.feature, trace_features), column(record.file).c_str(),
                   record.line, record.pid, time_text(record.time).c_str(), record.stamp,
                   record.csvr, record.thrd, record.trans, record.rstcb, record.session);
        else
            append(line, "%-10s %-4d %-7d ", column(record.file).c_str(), record.line,
                   record.session);
        return line + text + "\n";
    }
    if (full)
        append(line, "%-10s %-10s %-10s %-4d %-5d %-8s %-5x %-4d %-4d %-8x %-8x %-7d ",
               column(words[0]).c_str(), trace_id_name(record.feature, trace_features),
               column(words[1]).c_str(), words[2], record.pid, time_text(record.time).c_str(),
               words[3], record.csvr, record.thrd, record.trans, record.rstcb, record.session);
    else
        append(line, "%-10s %-4d %-7d %8s ", column(words[1]).c_str(), words[2], record.session,
               column(words[0]).c_str());
    append(line, "%-8x %-8x %-8x %-8x %-8x", words[4], words[5], words[6], words[7], words[8]);
    return line + "\n";
}

} // namespace

// Cycles through the seven kinds and puts the index into one argument word, so that records of one
// kind differ.
std::vector<trace_record> mixed_records(SimulatedServer &server, uint32_t count)
{
    const uint32_t one_and_a_half = 0x3FF80000;
    const shm_addr name = server.store("session_pool"),
                   bytes = server.store("\x01\x80 dumped bytes!");
    const trace_record kinds[] = {
        server.record("opened %s as %d, flags %x", {name, 12, 0x1F}),
        server.record("rate %f, %g%% of %lx\\t(%c)",
                      {0, one_and_a_half, 0, one_and_a_half, 4096, 'q'}),
        server.record("row %d of %d in %o: %s", {5, 1000000, 0755, name}),
        server.record("buffer %r after %d", {bytes, 18, 3}),
        server.record("skelm", {server.store("SKCOMP"), server.store("skelm.c"), 7, 0xFE, 1, 2, 0xA,
                                0xB, 0xFFFFFFFF}),
        server.record("plain text without conversions, a little longer than most"),
        server.record("%e %E %f %g %G"),
    };
    // Doubles whose printing is easy to get wrong, taken in turn by the last kind.
    const double doubles[] = {1.5,    -0.0,    1.0 / 3,   123456.789, 1e300,    1e-300,
                              0.5e-4, 1234567, 999999.5,  2.5e-5,     -7.25e21, 1e-7,
                              0.1,    5e-324,  -HUGE_VAL, NAN};
    const int32_t now = static_cast<int32_t>(std::time(nullptr));
    std::vector<trace_record> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        // Kind 5 has no conversion to show its word, and in kind 6 the doubles below overwrite
        // word 9.
        constexpr int counted_word[] = {1, 4, 0, 2, 5, 9, 9}; // a number that the line shows
        const size_t kind = i % std::size(kinds);
        trace_record record = kinds[kind];
        if (kind == 4)
            record.component = 18;
        record.arguments[counted_word[kind]] = i;
        if (kind == 6)
            for (int word = 0; word < 10; word += 2) {
                // Each record of the last kind starts one double further on and takes every second
                // one: i = 6 uses entries 0, 2, 4, 6, 8 and i = 13 uses 1, 3, 5, 7, 9. After 16
                // such records every value has met every conversion.
                const auto bits =
                    std::bit_cast<uint64_t>(doubles[(i / 7 + word) % std::size(doubles)]);
                record.arguments[word] = static_cast<uint32_t>(bits);
                record.arguments[word + 1] = static_cast<uint32_t>(bits >> 32);
            }
        // Runs of records in the same second, the first half from an earlier day.
        record.time = now - (i < count / 2 ? 2 * 86400 : 0) - (count - i) / 1000;
        record.pid = 1000 + i % 7;
        record.thrd = i % 50;
        records.push_back(record);
    }
    return records;
}

void reference_view(std::FILE *output, const std::vector<trace_record> &records, uint32_t stamp,
                    bool plain, bool full)
{
    if (full)
        std::fprintf(output,
                     "%-10s %-10s %-10s %-5s %-5s %-8s %-5s %-4s %-4s %-8s %-8s %-7s %-7s\n",
                     "Component", "Feature", "File", "Line", "Pid", "Time", "Stamp", "csvr", "thrd",
                     "trans", "rstcb", "session", "MESSAGE");
    else
        std::fprintf(output, "%-10s %-4s %-8s\n", "File", "Line", "session");
    for (const trace_record &record : records) {
        const std::string text = line(record, stamp, plain, full);
        std::fwrite(text.data(), 1, text.size(), output);
    }
}

} // namespace test
