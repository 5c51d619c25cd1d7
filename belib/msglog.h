// The runtime's message log. Outside the server it is standard error. Logging keeps nt_errno, so a
// failing call can log first and still return its cause.
#pragma once

#include "belib/mt_messages.h"
#include "common/format_check.h"

#include <type_traits>

// One time-stamped line; returns the result of the write.
int msglog_write(const char *text);
[[gnu::format(printf, 1, 2)]] int msglog_printf(const char *format, ...);

// The catalogue's text, fetched on first use.
const char *mt_message_text(mt_message number);

// Logs a catalogue message. A text that does not take exactly these values is logged as it stands.
template <typename... Values> void msglog_message(mt_message number, Values... values)
{
    const char *text = mt_message_text(number);
    if constexpr (sizeof...(values) > 0) {
        if (format_takes(text, {(std::is_integral_v<Values> ? "diuxX" : "s")...})) {
            msglog_printf(text, values...);
            return;
        }
    }
    msglog_write(text);
}
