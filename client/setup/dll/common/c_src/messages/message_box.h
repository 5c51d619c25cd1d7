// The hook through which the library shows every message, and the message box that it starts with.
#pragma once

enum message_type {
    message_information = 1,
    message_warning = 2,
    message_yes_no = 3,
    message_retry_cancel = 4,
    message_notice = 5,
    message_ok_cancel = 6,
    message_yes_no_cancel = 7,
};

enum message_answer {
    answer_none = 0,
    answer_ok = 1, // also Yes
    answer_cancel = 2,
    answer_retry = 3,
    answer_no = 5,
};

using message_continuation = int (*)(int answer);
using message_callback = int (*)(int type, const char *caption, const char *text,
                                 message_continuation continuation);

// Shows a task-modal box without an owner; an unknown type gives a plain one with OK. Returns the
// answer, or what the continuation makes of it when there is one.
int message_box_handler(int type, const char *caption, const char *text,
                        message_continuation continuation);

extern message_callback message_hook; // message_box_handler at first; null shows nothing
extern int message_last_answer;

inline void show_message(const char *caption, const char *text)
{
    if (message_hook)
        message_hook(message_information, caption, text, nullptr);
}
