// The support error box, with a fixed caption. It needs no string file, so the parts of the
// library that build without Windows use it too.
#include "client/setup/dll/common/c_src/messages/message_box.h"
#include "client/setup/dll/varnock/setup_error.h"

#include <cstdarg>
#include <cstdio>

void support_error_box(const char *format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    show_message("Support DLL Error", text);
}
