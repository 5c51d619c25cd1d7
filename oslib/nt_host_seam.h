// Private to the OS layer and its tests: the platform calls behind host names and command spawn,
// which tests replace to stand on a machine with other names, a refusing name server or a failing
// process start.
#pragma once

#include <windows.h>
#include <winsock.h>

struct nt_host_calls {
    decltype(&WSAStartup) wsa_startup = WSAStartup;
    decltype(&gethostname) get_host_name = gethostname;
    decltype(&gethostbyname) get_host_by_name = gethostbyname;
    decltype(&gethostbyaddr) get_host_by_addr = gethostbyaddr;
    decltype(&getservbyname) get_serv_by_name = getservbyname;
    decltype(&GetComputerNameA) get_computer_name = GetComputerNameA;
    decltype(&CreateProcessA) create_process = CreateProcessA;
};
extern nt_host_calls nt_host;

// Makes the next host name read the TCP/IP domain again.
void nt_host_forget_domain();
