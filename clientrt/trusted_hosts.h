// Checking a remote user (a password logon, or a host trusted in hosts.equiv) and finding a login
// for a host in the user's .netrc.
#pragma once

#include <cstdint>

// Results of rhost_check_user.
enum : int {
    RHOST_NO_HOST = -954,
    RHOST_LOGON_FAILED = -951,
    RHOST_NOT_TRUSTED = -956,
};

// Lines of at most 128 characters: "host [user]", where "+" is any host or user, a name that one
// (case ignored) and "-name" refuses it; '#' starts a comment line. The first line that decides
// wins. A longer line, or a host word over 256 or a user word over 32 characters, ends the check
// as not trusted: cut short, it could name more users than it does. 1 trusted, 0 not.
int hosts_equiv_trusts(const char *path, const char *host, const char *user);

constexpr int NETRC_WORD_SIZE = 41; // a word of .netrc and its terminator

// The user's .netrc in their home directory; there is none without a known home directory.
// Fills `login` and `password` (NETRC_WORD_SIZE bytes each) from the host's entry, each empty when
// not given, and the login with the default login when it has none. 0 when the entry was found,
// -1 when the file or the entry is missing.
int netrc_lookup(const char *host, const char *default_login, char *login, char *password);
int netrc_lookup_file(const char *path, const char *host, const char *default_login, char *login,
                      char *password);

#ifdef _WIN32
// Logs on with the password, or without one accepts a host that hosts.equiv in the Windows
// directory trusts for the user, when bit 0 of options[0] is set. The local host has no
// privilege. `token` gets the logon's user id (1 for none), `flag` 1, and `text` (when given) is
// emptied. `user` loses its domain part. 0 or one of the results above.
int rhost_check_user(char *user, const char *password, const char *host, const uint8_t *options,
                     uint16_t *token, int *flag, char *text);
#endif
