// The runtime's message log: the file that the server's control block names, else standard error.
// msglog_printf also sends its text to the message service. Logging keeps nt_errno, so a failing
// call can log first and still return its cause.
#pragma once

#include "belib/mt_messages.h"
#include "common/format_check.h"

#include <cstdio>
#include <string>
#include <type_traits>

// One time-stamped line, cut after 510 characters; returns the result of closing the log file, or
// of the write to standard error.
int msglog_write(const char *text);
// Formats into 960 bytes, logs, and returns what the message service answered.
[[gnu::format(printf, 1, 2)]] int msglog_printf(const char *format, ...);

// The catalogue's text, fetched on first use.
const char *mt_message_text(mt_message number);

// A catalogue text formatted with the values, or as it stands when it does not take exactly
// these.
template <typename... Values> std::string format_or_text(const char *text, Values... values)
{
    if constexpr (sizeof...(values) > 0) {
        if (format_takes(text, {(std::is_integral_v<Values> ? "diuxX" : "s")...})) {
            char formatted[960];
            std::snprintf(formatted, sizeof formatted, text, values...);
            return formatted;
        }
    }
    return text;
}

// Logs a catalogue message.
template <typename... Values> void msglog_message(mt_message number, Values... values)
{
    msglog_printf("%s", format_or_text(mt_message_text(number), values...).c_str());
}
