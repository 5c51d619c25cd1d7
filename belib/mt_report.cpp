// The small forms of the reports: every line goes to the message log.
#include "belib/mt_report.h"

#include "belib/msglog.h"

#include <cctype>
#include <cstdio>
#include <string>

void af_print_line(const char *text)
{
    msglog_write(text);
}

// Writes the title even for length 0, then all rows as one log entry. Each row holds the address,
// 16 bytes in hex in groups of four, and the same bytes as text.
void af_hex_dump(const char *title, const void *address, uint32_t length)
{
    msglog_write(title);
    const auto *bytes = static_cast<const unsigned char *>(address);
    std::string lines;
    for (uint32_t row = 0; row < length; row += 16) {
        char part[16];
        std::snprintf(part, sizeof part, "%08lx: ",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(bytes + row)));
        std::string hex = part, text;
        for (uint32_t i = row; i < row + 16; i++) {
            // A short last row is padded with two blanks per missing byte, so its text column
            // lines up. For 20 bytes the second row has 4 values and 12 blank pairs.
            if (i < length) {
                std::snprintf(part, sizeof part, "%02x", bytes[i]);
                hex += part;
                // The limit 0x80 keeps the text ASCII whatever the locale counts as printable.
                text += std::isprint(bytes[i]) && bytes[i] < 0x80 ? char(bytes[i]) : '.';
            } else {
                hex += "  ";
            }
            if (i % 4 == 3)
                hex += ' ';
            if (i % 8 == 7)
                text += ' ';
        }
        // The newline goes before each row but the first, so the entry has no trailing one.
        lines += (row ? "\n" : "") + hex + "  " + text;
    }
    if (!lines.empty())
        msglog_write(lines.c_str());
}

static void assert_report(const char *kind, mt_message message, const char *detail_1,
                          const char *detail_2, const char *file, int line)
{
    msglog_printf("%s: %s", kind, mt_message_text(message));
    // Null and empty details are skipped, so callers may pass nullptr for either.
    for (const char *detail : {detail_1, detail_2})
        if (detail && *detail)
            msglog_write(detail);
    msglog_printf("File: %s, line %d", file, line);
}

void assert_warn(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line)
{
    assert_report("Assert Warning", message, detail_1, detail_2, file, line);
}

void assert_fail(mt_message message, const char *detail_1, const char *detail_2, const char *file,
                 int line)
{
    assert_report("Assert Failed", message, detail_1, detail_2, file, line);
}

// The last argument is ignored. A null detail adds neither text nor a trailing blank.
void invoke_alarm(int alarm_class, const char *name, int severity, mt_message message,
                  const char *detail, int)
{
    msglog_printf("Alarm class %d (%s), severity %d: %s%s%s", alarm_class, name, severity,
                  mt_message_text(message), detail ? " " : "", detail ? detail : "");
}
