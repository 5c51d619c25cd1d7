// Client of the server installation's message service: starts the service when it is stopped,
// connects to its message-mode pipe, names the server instance once per connection, and sends
// typed message texts, each acknowledged by a reply that begins with "S".
//
// The state is process-wide and unlocked: one thread at a time sends. A failed transaction marks
// the client broken, and the next send makes one attempt to reconnect. Nothing is printed.
#pragma once

#include <cstdint>

constexpr int DIZOVUD_TEXT_MAX = 4091; // of a text for dizovud_send

// 1 usable, 0 not.
int dizovud_connect();
// Sends the value of DELVANTASERVER. 1 when the reply begins with "S", else 0.
int dizovud_handshake();
// 1 once a handshake on the current connection has been accepted.
int dizovud_handshake_done();

// 2 for the first accepted message of the process, then 1; -1 refused, too long or failed; -2 no
// connection.
int dizovud_send(char kind, const char *text);
// Sends the format (the caller's own, with one string conversion) applied to the argument, then a blank and the extra text when one is given and
// differs from the formatted text, then " See Also:" and the reference when one is given. 1
// accepted, -1 otherwise, also when the request would pass 4,095 bytes.
int dizovud_send_fmt(char kind, const char *extra, const char *format, const char *argument,
                     const char *reference);

// Starts the service when it does not run and gives it five seconds. 1 running, 0 not, with the
// Win32 error in *error.
int dizovud_start_service(const char *name, int argument_count, const char **arguments,
                          uint32_t *error);

// Puts a carriage return before every line feed, in place; the result is cut to capacity - 1
// characters.
void msg_lf_to_crlf(char *text, int capacity);
