// The buffered reader and the hosts.equiv and .netrc parsers over files that the tests write.
#include "clientrt/bstream.h"
#include "clientrt/trusted_hosts.h"
#include "testsupport/files.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace std::string_literals;

class Files : public testing::Test
{
protected:
    std::string file(const std::string &bytes)
    {
        const std::string path = dir / ("f" + std::to_string(count++));
        test::write_file(path, bytes);
        return path;
    }

    test::TempDir dir;
    int count = 0;
};

using Reader = Files;

TEST_F(Reader, ALongLineIsCutButCountedWhole)
{
    bstream *reader = bstream_open(file(std::string(200, 'L') + "\n  next").c_str(), "rb", 1);
    ASSERT_NE(reader, nullptr);
    char line[129];
    EXPECT_EQ(bstream_read_line(reader, line, 128), 200);
    EXPECT_EQ(line, std::string(128, 'L'));
    EXPECT_EQ(bstream_read_line(reader, line, 128), 4); // at the end, without a newline
    EXPECT_STREQ(line, "next");
    EXPECT_EQ(bstream_read_line(reader, line, 128), -1);
    EXPECT_EQ(bstream_close(reader), 0);
}

TEST_F(Reader, WordsAndLinesCrossTheFillBoundary)
{
    // The word "across" starts three bytes before the end of the first fill.
    const std::string bytes = std::string(4092, 'x') + " across the\r\nline\ttwo\r\n\xff\xfe end";
    bstream *reader = bstream_open(file(bytes).c_str(), "rb", 0);
    ASSERT_NE(reader, nullptr);
    char word[41];
    EXPECT_EQ(bstream_read_word(reader, word, 40), 4092);
    EXPECT_EQ(bstream_read_word(reader, word, 40), 6);
    EXPECT_STREQ(word, "across");
    char line[129];
    EXPECT_EQ(bstream_read_line(reader, line, 128), 3); // the CR of CR LF is not part of it
    EXPECT_STREQ(line, "the");
    EXPECT_EQ(bstream_read_line(reader, line, 128), 8);
    EXPECT_STREQ(line, "line\ttwo");
    EXPECT_EQ(bstream_read_word(reader, word, 1), 2); // 0xFF is data like any other byte
    EXPECT_STREQ(word, "\xff");
    EXPECT_EQ(bstream_read_word(reader, word, 40), 3);
    EXPECT_EQ(bstream_read_word(reader, word, 40), -1);
    EXPECT_EQ(bstream_close(reader), 0);

    EXPECT_EQ(bstream_open((dir / "missing").c_str(), "rb", 0), nullptr);
    EXPECT_EQ(bstream_close(nullptr), 0);
}

TEST(StringWord, StopsAtTheEndOfItsString)
{
    const char *text = " one\ttwo-words  ";
    const char *cursor = text;
    char word[4];
    EXPECT_EQ(bstream_string_word(&cursor, word, 3), 3);
    EXPECT_STREQ(word, "one");
    EXPECT_EQ(bstream_string_word(&cursor, word, 3), 9);
    EXPECT_STREQ(word, "two");
    EXPECT_EQ(bstream_string_word(&cursor, word, 3), -1);
    EXPECT_EQ(cursor, text + 16);
    EXPECT_EQ(bstream_string_word(&cursor, word, 3), -1);
}

using HostsEquiv = Files;

TEST_F(HostsEquiv, TheFirstDecidingLineWins)
{
    const std::string long_user = std::string(33, 'u');
    const struct {
        std::string file;
        const char *host, *user;
        int trusted;
    } table[] = {
        {"+ fred\n", "anywhere", "fred", 1},
        {"+ fred\n", "anywhere", "bob", 0},
        {"-evil\n+\n", "evil", "fred", 0},
        {"-evil\n+\n", "good", "fred", 1},
        {"alpha -fred\nalpha\n", "alpha", "fred", 0},
        {"alpha -fred\nalpha\n", "alpha", "bob", 1},
        {"alpha carol\nalpha +\n", "alpha", "bob", 1},
        {"ALPHA Bob\r\n", "alpha \t", "bOB", 1},
        {"  # alpha\n#" + std::string(300, 'c') + "\nbeta\n", "alpha", "bob", 0},
        {"#" + std::string(300, 'c') + "\nalpha\n", "alpha", "bob", 1},
        {"alphabet\nalph\n", "alpha", "bob", 0},
        {"localhost\n", "localhost", "bob", 1},
        {"alpha\n", "localhost", "bob", 0},
        // Cut to 128 characters this line would trust every user of alpha.
        {"alpha" + std::string(125, ' ') + "fred\nalpha\n", "alpha", "bob", 0},
        {"alpha " + long_user + "\nalpha\n", "alpha", long_user.c_str(), 0},
        {"beta\n" + "\0alpha"s + "\nalpha\n", "alpha", "bob", 1},
    };
    for (const auto &row : table)
        EXPECT_EQ(hosts_equiv_trusts(file(row.file).c_str(), row.host, row.user), row.trusted)
            << row.file << "| " << row.host << " " << row.user;
    EXPECT_EQ(hosts_equiv_trusts((dir / "missing").c_str(), "alpha", "bob"), 0);
}

using Netrc = Files;

TEST_F(Netrc, FindsTheHostsEntry)
{
    const struct {
        std::string file;
        const char *host;
        int result;
        const char *login, *password;
    } table[] = {
        {"machine a login x machine b login y password z", "b", 0, "y", "z"},
        {"machine a login x machine b login y password z", "a", 0, "x", ""},
        {"machine a login x machine b login y password z", "c", -1, "dflt", ""},
        {"machine a macdef init\nmachine b login evil\n\nmachine b login good password p\n", "b", 0,
         "good", "p"},
        {"machine b macdef init\r\nlogin evil\r\n\r\nlogin good\n", "b", 0, "good", ""},
        {"machine h login u password p\xffq\n", "h", 0, "u", "p\xffq"},
        {"machine h login first password one login second password two", "h", 0, "first", "one"},
        {"machine h account login password pw", "h", 0, "dflt", "pw"},
        {"machine H login u", "h", -1, "dflt", ""},
        {"machine " + std::string(41, 'h') + " login u", std::string(40, 'h').c_str(), -1, "dflt",
         ""},
        {"machine h password " + std::string(41, 'p') + " login u", "h", 0, "u", ""},
        {"machine", "machine", -1, "dflt", ""},
    };
    for (const auto &row : table) {
        char login[NETRC_WORD_SIZE] = "stale", password[NETRC_WORD_SIZE] = "stale";
        EXPECT_EQ(netrc_lookup_file(file(row.file).c_str(), row.host, "dflt", login, password),
                  row.result)
            << row.file;
        EXPECT_STREQ(login, row.login) << row.file;
        EXPECT_STREQ(password, row.password) << row.file;
    }
    char login[NETRC_WORD_SIZE], password[NETRC_WORD_SIZE];
    EXPECT_EQ(netrc_lookup_file((dir / "missing").c_str(), "a", "dflt", login, password), -1);
    EXPECT_STREQ(login, "dflt");
}

} // namespace
