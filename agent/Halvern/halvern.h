// Halvern.dll sets up the Windows services of the administration agent: an agent loader for each
// server instance, and one ORB agent for the machine.
//
// The six service functions return 1 for success and 0 for failure. They block while they poll the
// service manager, for up to four minutes, and keep nothing open afterwards. A failure appends a
// dated line to agent_<instance>.log in the instance's product directory, or in the temporary
// directory when the instance has no usable one.
#pragma once

#include "agent/Halvern/api.h"
#include "agent/Halvern/registry.h"

constexpr int product_directory_size = 256; // with the terminator

extern "C" {

// Reads the instance's product directory into a buffer of product_directory_size bytes.
// 1, or 0 with the buffer unchanged.
HALVERN_API int GetDlvmDir(const char *instance, char *directory);

// Replaces every `from` by `to` in place and returns the address of the terminator.
HALVERN_API char *ConvertChar(char *text, int from, int to);

// Installs and starts the instance's agent loader. One that exists is restarted as it is.
HALVERN_API int CreateInstance(const char *instance, const char *password);
HALVERN_API int StopInstance(const char *instance);
HALVERN_API int RemoveInstance(const char *instance);

// The same for the ORB agent. The instance only selects the program, the account and the log.
HALVERN_API int CreateOsagent(const char *instance, const char *password);
HALVERN_API int StopOsagent(const char *instance);
HALVERN_API int RemoveOsagent(const char *instance);
}
