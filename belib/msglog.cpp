// The message log: the control block's log file, opened for each line, or standard error.
//
// Lines go through the descriptor layer, which does not translate newlines, so they carry their
// own carriage returns. Every line is built in a fixed buffer and written with one call, so that
// lines of several processes appending to one file do not mix.
#include "belib/msglog.h"

#include "belib/mt_control.h"
#include "clientrt/clientrt.h"
#include "oslib/dizovud.h"
#include "oslib/oslib.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace
{

constexpr size_t longest_text = 510;
constexpr int log_flags = NT_O_WRONLY | NT_O_APPEND | NT_O_CREAT;

// A line feed becomes CR LF; the result is cut at the end of the buffer.
class line_buffer
{
public:
    void add(char c)
    {
        if (c == '\n')
            put('\r');
        put(c);
    }
    void add(const char *text, size_t count = SIZE_MAX)
    {
        for (size_t i = 0; i < count && text[i]; i++)
            add(text[i]);
    }
    const char *data() const { return bytes_; }
    uint32_t size() const { return length_; }
    void put(char c)
    {
        if (length_ < sizeof bytes_)
            bytes_[length_++] = c;
    }

private:
    char bytes_[2 * longest_text + 64];
    uint32_t length_ = 0;
};

int open_log()
{
    if (!mcb || !mcb->log_path[0])
        return NT_STDERR;
    char path[MT_LOG_PATH_SIZE];
    std::snprintf(path, sizeof path, "%.*s", MT_LOG_PATH_SIZE - 1, mcb->log_path);
    const int file = nt_retry([&] { return nt_open(path, log_flags); });
    return file == -1 ? NT_STDERR : file;
}

int write_line(int file, const line_buffer &line)
{
    return nt_write(file, line.data(), line.size());
}

} // namespace

int32_t mt_time()
{
    return mt_clock ? *mt_clock : static_cast<int32_t>(std::time(nullptr));
}

int msglog_write(const char *text)
{
    if (!text)
        text = "";
    const int32_t cause = tls_block.nt_errno;
    const bool server = mt_server_mode != 0 && mcb;
    const int file = open_log();
    if (server) {
        mt_block_signals();
        mt_lock(&mcb->log_lock);
    }

    const std::time_t now = mt_time();
    std::tm local{};
    if (const std::tm *converted = std::localtime(&now))
        local = *converted;
    if (server && local.tm_yday != mcb->log_day) {
        line_buffer date;
        date.add('\n');
        date.add(std::asctime(&local));
        date.add('\n');
        write_line(file, date);
        mcb->log_day = local.tm_yday;
    }

    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d  ", local.tm_hour, local.tm_min,
                  local.tm_sec);
    line_buffer line;
    line.add(stamp);
    line.add(text, longest_text);
    if (std::char_traits<char>::length(text) > longest_text)
        line.put('/');
    line.put('\r');
    line.put('\n');
    int result = write_line(file, line);
    if (result == -1) {
        char failure[256];
        std::snprintf(failure, sizeof failure, "%s\r\n",
                      format_or_text(mt_message_text(MSG_CANNOT_WRITE_FILE), "Morvel Message Log",
                                     tls_block.nt_errno)
                          .c_str());
        nt_write(NT_STDERR, failure, std::char_traits<char>::length(failure));
    }

    if (server) {
        mt_unlock(&mcb->log_lock);
        mt_unblock_signals();
    }
    if (file != NT_STDERR)
        result = nt_close(file);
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
    msglog_write(text);
    const int32_t cause = tls_block.nt_errno;
    const int result = dizovud_send('I', text);
    tls_block.nt_errno = cause;
    return result;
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
