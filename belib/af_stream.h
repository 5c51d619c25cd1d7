// The streams that assertion-failure reports are written on: af handles (a descriptor with
// AF_HANDLE_BIT set) or the process's standard streams.
#pragma once

#include <cstdio>

constexpr int AF_HANDLE_BIT = 0x1000000;

// Open flags of the descriptor layer for an fopen-style mode; 0 for one not known.
int af_mode_flags(const char *mode);
// An af handle, or 0.
int af_stream_open(const char *path, const char *mode);
// Characters written, or -1. The text is cut at 511 characters.
[[gnu::format(printf, 2, 3)]] int af_stream_printf(FILE *stream, const char *format, ...);
[[gnu::format(printf, 2, 3)]] int af_stream_printf(int handle, const char *format, ...);
int af_stream_close(int handle);
