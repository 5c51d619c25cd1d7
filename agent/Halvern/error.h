// The exception of the service routines. It never leaves the library: each export catches it,
// reports it to the instance's agent log and returns 0.
#pragma once

#include "agent/Halvern/agent_log.h"
#include "agent/Halvern/halvern.h"

namespace halvern
{

class Error
{
public:
    enum Kind { plain_text = 0, call_failed = 1 };

    // Takes the thread's last Win32 error, so it has to follow the failing call directly.
    Error(Kind kind, const char *message, const char *instance);

    void Report() const;

private:
    void log_failed_call(const char *message, DWORD code, const char *system_text) const;

    DWORD code_; // first, to be taken before anything can change it
    Kind kind_;
    char message_[100];
    log_path log_path_;
    char product_directory_[product_directory_size] = "";
};

} // namespace halvern
