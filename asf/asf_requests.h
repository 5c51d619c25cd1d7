// The front of the communication library: what a connect does between attempts (the clock, the
// per-server window and the retry decision) and how a server checks the user who connects.
//
// Portable: the clock and the remote-user check come through seams (asf_clock, asf_login_os) that
// the Windows build binds to the system and a test fills with its own.
#pragma once

#include "asf/asf_records.h"
#include "asf/srv_lookup.h"
#include "asf/asf_types.h"

#include <cstdint>

enum : int32_t {
    ASF_E_CLOCK = -25566,        // the clock failed or ran backwards
    ASF_E_AUTH_MODE = -25561,    // unknown authentication mode or wrong identity type
    ASF_E_NO_LOGIN = -25564,     // the peer cannot log in (or a listen kind above 3)
    ASF_E_NOT_CHECKED = -25590,  // the module handshake did not mark the user checked
    ASF_E_NO_MODULE = -28083,    // no support-module context for a module entry
    ASF_E_LOGON = -951,          // the logon with the given password failed
    ASF_E_UNTRUSTED = -956,      // the host is not trusted for the user
    ASF_E_NO_SERVERS = -329,     // the name resolved to no server
    ASF_E_NO_PASSWORD = -952,    // a password-less identity for a service other than "dezozov"
};

// Class codes of the call context's first word; the second word holds the code underneath.
enum : int32_t { ASF_CLASS_FAILED = 2, ASF_CLASS_WOULD_BLOCK = 6, ASF_CLASS_REFUSED = 7,
                 ASF_CLASS_MODULE = 8 };

// Seconds of the system clock, -1 when it fails; a test sets its own time.
struct asf_clock_hooks {
    int64_t (*now)();
};
extern asf_clock_hooks asf_clock;

// The current time in seconds into *out (when given) and as the result; -1 when the clock fails.
int32_t asf_now(int32_t *out);

// Seconds of a connect's total time-out: a negative one is 15, others are rounded up.
int32_t asf_connect_timeout_seconds(int32_t timeout_ms);

// Attempt start = now; with attempts, servers left and total all positive, the window is the
// remaining time shared out among the servers left and the sleep the window shared out among the
// attempts, both rounded up; else both 0. 0, ASF_E_LOCK (null out) or ASF_E_CLOCK.
int asf_retry_times(int32_t start, int32_t total, int32_t attempts, int32_t servers_left,
                    int32_t *attempt_start, int32_t *window, int32_t *sleep);

// Retry classes of a failed attempt.
enum : int32_t { ASF_RETRY_DONE = 0, ASF_RETRY_FAIL = 1, ASF_RETRY_SAME = 2, ASF_RETRY_NEXT = 3 };

// Classifies the call context's error after an attempt; 0 or ASF_E_CLOCK (class ASF_RETRY_FAIL).
int asf_retry_decision(const asf_call_context *, int32_t attempt_start, int32_t window,
                       int32_t *out_class);

// ---------------------------------------------------------------------------------------------
// The user check of a server

// What the server asks of the system: the local system account's name (empty when unknown) and
// the remote-user check (a password logon, or the trusted-host test without a password), whose
// results are 0, -951, -954 or -956.
struct asf_login_hooks {
    const char *(*system_account)();
    int (*check_user)(char *user, const char *password, const char *host, const uint8_t *options,
                      uint16_t *token, int *flag, char *text);
};
extern asf_login_hooks asf_login_os;

// Checks the claimed user of `user` from `peer_host`: the system account's name is checked as
// "delvanta"; password mode 1 hands the record's password to the check, 0 none. `*out_name` gets
// a copy (pool 0) of the name the check accepted, never one the peer wrote into its identity.
// 0, a check result, or -406.
int asf_check_user(const asf_lookup_identity *user, const char *peer_host, uint8_t security_byte,
                   int password_mode, uint16_t *out_token, int *out_flag, char **out_name);

// Authentication modes of a listener.
enum : uint32_t { ASF_AUTH_NONE = 0, ASF_AUTH_PASSWORD = 1, ASF_AUTH_MODULE = 16,
                  ASF_AUTH_AT_LOGIN = 0x1000000 };

// Mode 0 accepts; mode 1 checks a user record of type 1 and marks it checked (bit 0 of words[0]);
// mode 16 needs the support-module glue, which is not there yet: ASF_E_NO_MODULE. 0 or the
// check's code (ASF_E_AUTH_MODE for another mode or identity type).
int asf_authenticate(asf_lookup_identity *user, const char *peer_host, uint32_t mode,
                     uint8_t security_byte, uint16_t *out_token, int *out_flag, char **out_name);

// A failed check as the context's error: class 8 with the code as second code, and the text the
// user name for -951 or "(user@host)" for -956, cut to the text's size. Returns -1.
int asf_auth_failure(asf_call_context *, int32_t code, const char *user, const char *peer_host);
