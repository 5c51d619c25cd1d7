// Log lines go through the descriptor layer, which does not translate newlines, so they carry their
// own carriage returns.
#include "belib/msglog.h"

#include "clientrt/clientrt.h"
#include "oslib/oslib.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

int msglog_write(const char *text)
{
    constexpr size_t longest_text = 510;

    const std::time_t now = std::time(nullptr);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S  ", std::localtime(&now));

    std::string line = stamp;
    const std::string_view whole = text;
    for (const char c : whole.substr(0, longest_text)) {
        if (c == '\n')
            line += '\r';
        line += c;
    }
    line += whole.size() > longest_text ? "/\r\n" : "\r\n";

    const int32_t cause = tls_block.nt_errno;
    const int result = nt_write(NT_STDERR, line.data(), line.size());
    tls_block.nt_errno = cause;
    return result;
}

int msglog_printf(const char *format, ...)
{
    char text[960];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    return msglog_write(text);
}

const char *mt_message_text(mt_message number)
{
    static std::mutex lock;
    static std::map<mt_message, std::string> texts;

    const std::lock_guard guard(lock);
    const auto [entry, is_new] = texts.try_emplace(number);
    std::string &text = entry->second;
    if (is_new) {
        const int32_t cause = tls_block.nt_errno;
        text = msg_get_text(number);
        tls_block.nt_errno = cause;
        // The log ends its own lines, and some texts go into the middle of one.
        if (text.ends_with('\n'))
            text.pop_back();
    }
    return text.c_str();
}
