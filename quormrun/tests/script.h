// What the stand-ins of the outside libraries share: the test's script and the log of the calls.
// QUORMRUN_SCRIPT names a file of lines "key=value"; QUORMRUN_LOG names the file that receives one
// line a call, in the order of the calls across both libraries.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stand_in
{

// The text "<null>" in a script stands for a null pointer.
inline constexpr const char *null_text = "<null>";

// The value of the key's line, or none when the script has no such line.
std::optional<std::string> scripted(const std::string &key);
int scripted_number(const std::string &key, int otherwise);
// The value split at blanks; an empty value is no words.
std::optional<std::vector<std::string>> scripted_words(const std::string &key);

void record(const std::string &line);

} // namespace stand_in
