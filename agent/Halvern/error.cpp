// Turns a failure of the service routines into its line of the agent log.
#include "agent/Halvern/error.h"

#include "common/win_handle.h"

#include <cstdio>

namespace halvern
{

namespace
{

// The system's text for a Win32 error; empty, with the last error set, when it has none.
class SystemText
{
public:
    explicit SystemText(DWORD code)
    {
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char *>(text_.put()), 0, nullptr);
    }

    bool empty() const { return !text_; }
    const char *c_str() const { return text_ ? static_cast<const char *>(text_.get()) : ""; }

private:
    owned_handle<HLOCAL, LocalFree> text_;
};

} // namespace

Error::Error(Kind kind, const char *message, const char *instance)
    : code_(GetLastError()), kind_(kind)
{
    std::snprintf(message_, sizeof message_, "%s", message);
    GetDlvmDir(instance, product_directory_);
    if (!product_directory_[0] || !format_log_path(log_path_, product_directory_, instance))
        format_fallback_log_path(log_path_, instance);
}

void Error::Report() const
{
    if (kind_ == plain_text)
        return append_log_line(log_path_, message_);

    const SystemText text(code_);
    if (text.empty()) {
        // Not through Report, which would never end on a system without any texts.
        const DWORD code = GetLastError();
        log_failed_call("FormatMessage() failed", code, SystemText(code).c_str());
    }
    log_failed_call(message_, code_, text.c_str());
}

void Error::log_failed_call(const char *message, DWORD code, const char *system_text) const
{
    char line[sizeof message_]; // the log would cut a longer one anyway
    if (std::snprintf(line, sizeof line, "%s: %ld: %s", message, code, system_text) > 0)
        append_log_line(log_path_, line);
}

} // namespace halvern
