// Host and service names, the computer name, and starting a command line through the command
// processor.
//
// Host names are qualified with the TCP/IP domain, read once per process from the registry: a
// name without a dot gets "." and the domain appended when the domain is not empty. Lookup
// failures leave the Windows Sockets error unchanged in tls_block.nt_errno (those are WinSock
// numbers, not Unix ones). Nothing is written past a caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct hostent;
struct servent;

// The qualified host name; -1 when it does not fit `size` bytes (NT_EINVAL) or no name can be had
// (NT_EFAULT).
// Windows Sockets are started on the first call; without them the computer name in lower case
// stands in, unqualified.
int nt_gethostname(char *buffer, int size);
// The host name cut to `length` - 1 characters and terminated; -1 for a length below 1 or a failure.
int nt_hostname(char *buffer, int length);

// The system's entries. nt_errno is 0 after a success.
hostent *nt_gethostbyname(const char *name);
servent *nt_getservbyname(const char *name, const char *protocol);
// The calling thread's own copy of the system's entry, its name qualified; the thread's next call
// replaces it.
hostent *nt_gethostbyaddr(const char *address, int length, int type);

// Copies the domain (cut to *size - 1 characters) and sets *size to its length. 1 when there is a
// domain, 0 when it is empty.
int nt_tcpip_domain(char *buffer, int *size);

// GetComputerNameA's answer in a process-wide 16-byte buffer, or null.
const char *nt_computer_name();

// Runs `command` (without a leading "exec ") through the command processor of the system
// directory, slashes turned into backslashes. The arguments reach the command as literal text: no
// character in them starts another command, redirects or expands a variable. A console of 0 or
// more gives the command a new console. Returns the process handle, or null; a null or empty
// command is refused.
void *nt_spawn_cmd(const char *command, const char *arguments, int console);
// The text with a caret before each character that the command processor would act on, and after
// each "%", so that the processor passes it on unchanged.
std::string nt_cmd_literal(std::string_view text);
