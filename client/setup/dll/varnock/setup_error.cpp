// The setup error box, whose texts come from the string file.
#include "client/setup/dll/varnock/setup_error.h"

#include "client/setup/dll/common/c_src/messages/message_box.h"
#include "client/setup/dll/varnock/varnock.h"
#include "common/format_check.h"

#include <cstdio>

namespace
{

constexpr size_t resolved_text_size = 256;
constexpr size_t formatted_text_size = 1024;

} // namespace

void setup_error_box(const char *token, const char *argument)
{
    char caption[resolved_text_size], text[resolved_text_size];
    DLLGetTagString("SETUP_STR_DLL_TITLE", caption, sizeof caption);
    DLLGetTagString(token, text, sizeof text);
    if (!argument || !format_takes_one(text, "s"))
        return show_message(caption, text);

    char formatted[formatted_text_size];
    std::snprintf(formatted, sizeof formatted, text, argument);
    show_message(caption, formatted);
}
