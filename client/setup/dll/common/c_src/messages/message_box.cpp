// Message types and answers mapped to the system's message box.
#include "client/setup/dll/common/c_src/messages/message_box.h"

#include <windows.h>

message_callback message_hook = message_box_handler;
int message_last_answer = answer_none;

namespace
{

UINT style_of(int type)
{
    switch (type) {
    case message_information:
    case message_notice:
        return MB_ICONINFORMATION | MB_OK;
    case message_warning:
        return MB_ICONWARNING | MB_OK;
    case message_yes_no:
        return MB_ICONWARNING | MB_YESNO;
    case message_retry_cancel:
        return MB_ICONQUESTION | MB_RETRYCANCEL;
    case message_ok_cancel:
        return MB_ICONWARNING | MB_OKCANCEL;
    case message_yes_no_cancel:
        return MB_ICONQUESTION | MB_YESNOCANCEL;
    default:
        return MB_OK;
    }
}

message_answer answer_of(int button)
{
    switch (button) {
    case IDOK:
    case IDYES:
        return answer_ok;
    case IDCANCEL:
        return answer_cancel;
    case IDRETRY:
        return answer_retry;
    case IDNO:
        return answer_no;
    default:
        return answer_none;
    }
}

} // namespace

int message_box_handler(int type, const char *caption, const char *text,
                        message_continuation continuation)
{
    const int button = MessageBoxA(nullptr, text, caption, MB_TASKMODAL | style_of(type));
    message_last_answer = answer_of(button);
    return continuation ? continuation(message_last_answer) : message_last_answer;
}
