// The peer program as the benchmarks start it, and the multiplexer's benchmark.
#pragma once

#include <winsock2.h>

#include <windows.h>

#include <string>
#include <vector>

struct Peer {
    HANDLE process = nullptr;
    HANDLE input = nullptr; // closing it ends the peer
    unsigned port = 0;
};

// Starts asfpeer.exe beside this program with the arguments and reads the port it listens on
// (and, for mux-serve, waits for its "ready").
bool start_peer(Peer *peer, const std::string &arguments);
void stop_peer(Peer *peer);

// A plain loopback TCP client with no-delay, and one message out and its echo back.
SOCKET connect_raw(unsigned port);
bool round_trip_raw(SOCKET s, const std::string &message, std::vector<char> &in);

// N sessions on one connection against N raw connections, and the set-up times; 0 when it ran.
int run_mux_bench(int sessions, bool smoke);
