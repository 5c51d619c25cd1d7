// The agent log of a server instance: one dated line for each failure.
#pragma once

#include <string_view>

namespace halvern
{

using log_path = char[256];

// The log's path in the instance's product directory. False when it does not fit.
bool format_log_path(log_path &path, const char *directory, const char *instance);

// The log's path in the temporary directory, for an instance without a usable product directory.
void format_fallback_log_path(log_path &path, const char *instance);

// Logs the text as far as it is printable ASCII, 98 characters at most. Failures are ignored.
void append_log_line(const char *path, std::string_view text);

} // namespace halvern
