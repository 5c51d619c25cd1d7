// Pemwick's switches: -install, -uninstall and -stopservices.
#pragma once

// Errors of use are shown in message boxes. Failures of a service go to its instance's agent log.
void run_command_line(int argc, char **argv);
