// The user's .netrc: "machine" entries of blank-separated words, read through bstream.
//
// A word longer than a .netrc word can be is neither matched nor stored: cut to size it could
// name another host or be a wrong password. Macro bodies are skipped wherever they stand, so that
// a "machine" inside one never starts an entry.
#include "clientrt/bstream.h"
#include "clientrt/host.h"
#include "clientrt/trusted_hosts.h"

#include <cstring>
#include <string>

namespace
{

constexpr int word_max = NETRC_WORD_SIZE - 1;

struct netrc_reader {
    bstream *stream;
    char word[NETRC_WORD_SIZE];

    // False at the end. A word that is too long reads as empty.
    bool next()
    {
        const int length = bstream_read_word(stream, word, word_max);
        if (length > word_max)
            word[0] = '\0';
        return length >= 0;
    }
    bool is(const char *keyword) const { return std::strcmp(word, keyword) == 0; }

    // After "macdef": its name, then everything up to an empty line.
    void skip_macro()
    {
        if (!next() || stream->last == -1)
            return;
        int previous = stream->last, c;
        while ((c = bstream_getc(stream)) != -1) {
            if (c == '\r')
                continue;
            if (c == '\n' && previous == '\n')
                return;
            previous = c;
        }
    }
};

void copy_word(char *field, const char *word)
{
    std::strncpy(field, word, word_max);
    field[word_max] = '\0';
}

} // namespace

int netrc_lookup_file(const char *path, const char *host, const char *default_login, char *login,
                      char *password)
{
    login[0] = password[0] = '\0';
    netrc_reader reader{bstream_open(path, "rb", 0), {}};
    bool found = false;
    if (reader.stream && host) {
        while (!found && reader.next()) {
            if (reader.is("macdef"))
                reader.skip_macro();
            else if (reader.is("machine") && reader.next())
                found = reader.word[0] && reader.is(host);
        }
        while (found && reader.next() && !reader.is("machine")) {
            char *field = reader.is("login") ? login : reader.is("password") ? password : nullptr;
            if (field) {
                if (reader.next() && !field[0])
                    copy_word(field, reader.word);
            } else if (reader.is("account")) {
                reader.next();
            } else if (reader.is("macdef")) {
                reader.skip_macro();
            }
        }
    }
    bstream_close(reader.stream);
    if (!login[0] && default_login)
        copy_word(login, default_login);
    return found ? 0 : -1;
}

int netrc_lookup(const char *host, const char *default_login, char *login, char *password)
{
    const std::string home = user_home_dir();
    if (home.empty()) {
        login[0] = password[0] = '\0';
        if (default_login)
            copy_word(login, default_login);
        return -1;
    }
    return netrc_lookup_file((home + PATH_SEPARATOR + ".netrc").c_str(), host, default_login, login,
                             password);
}
