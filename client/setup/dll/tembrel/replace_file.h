// Puts a new file in the place of one that running programs may be using.
#pragma once

#include <string>

enum class replacement { failed, done, at_next_start };

bool file_exists(const std::string &path);

// Copies the source over the target. When that cannot be done now, it leaves a copy beside the
// target, with the first free extension from .001 to .999, for the system to move into place.
replacement copy_or_replace(const std::string &source, const std::string &target);
