// The boxes that report the library's failures. Neither allocates, since both report a lack of
// memory.
#pragma once

// Caption and text come from the string file, the text by its token. An argument takes the place
// of the text's one %s; a text with any other conversions is shown as it stands.
void setup_error_box(const char *token, const char *argument = nullptr);

// For fixed texts, where the string file itself may be what failed.
[[gnu::format(printf, 1, 2)]] void support_error_box(const char *format, ...);
