// The command runners of alarms and abort callbacks.
#pragma once

// Joins the words (ended by null), each followed by a blank, and starts the text without waiting.
// 0 with both outs 0; -1 with *result -1 and *error the Win32 error, or both -1 when the words do
// not fit in 1,024 bytes.
int mt_exec_nowait(const char *const *words, int flag, int *result, int *error);
// Runs the line in a new console and waits for it: the wait's result, or 0 when nothing started.
int mt_exec_wait(const char *command_line);
