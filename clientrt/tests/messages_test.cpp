/*
 * Checks how a message number leads to a catalogue file, a text and a result code, and in which
 * directories that file is looked for. The fixture registers one code set name and works in a
 * product tree, into which each case writes its catalogues before it looks anything up. The calls
 * run in new threads, because a thread keeps the product directory and language of its first
 * search; settings therefore have to be in place before the thread starts.
 */
#include "clientrt/tests/product_tree.h"
#include "locale/locale.h"
#include "oslib/tls_block.h"
#include "testsupport/locale_data.h"

#include <cerrno>

namespace
{

constexpr int32_t SERVER_MESSAGE = 16519; // in server.pmq

class Messages : public ProductTree
{
protected:
    Messages()
    {
        // Lets the name 8859-1 resolve to 819, without which a search for de_DE.8859-1 could not
        // arrive at the directory de_de\0333.
        write("code sets", test::registry_text({{"8859-1", 819}}));
        EXPECT_EQ(zm_cache_registry(nullptr, (dir / "code sets").c_str()), 0);
    }
    // The registry cache is not a member of the fixture, so it is released by hand and the next
    // case loads its own.
    ~Messages() override { zm_free_registry_cache(); }

    // Puts a catalogue into each directory and takes them away again in the order given, which
    // must be the order in which they are found. The decoys must never be found.
    void expect_search_order(const std::vector<std::string> &dirs,
                             const std::vector<std::string> &decoys, const char *locale = nullptr)
    {
        // Writes the files for both lists first, so a hit shows that the place comes before the
        // remaining ones and not merely that it is searched.
        for (const auto &list : {dirs, decoys})
            for (const std::string &place : list)
                write(place + "x.pmq", "");
        in_new_thread([&] {
            for (const std::string &place : dirs) {
                EXPECT_EQ(msg_file_path("x.pmq", locale), dir.path() + "/" + place + "x.pmq");
                // With the hit removed, the next call has to move on to the next place. When the
                // list is used up the result is empty, although the decoys are still there.
                std::filesystem::remove(dir / (place + "x.pmq"));
            }
            EXPECT_STREQ(msg_file_path("x.pmq", locale), "");
        });
    }
};

// The result code, a colon and the buffer.
std::string lookup(int32_t number, int32_t size = 100)
{
    std::vector<char> buffer(size + 1, '?');
    buffer[size] = '\0';
    const int32_t result = msg_lookup(number, buffer.data(), size, nullptr);
    EXPECT_EQ(buffer[size], '\0');
    return std::to_string(result) + ":" + buffer.data();
}

TEST_F(Messages, SwitchesFilesByRangeAndKeepsEarlierTexts)
{
    const std::string long_text(3000, 'w');
    write_catalogue("msg/server.pmq", {{16519, "two\nlines\n"}, {19616, long_text + "\n"}});
    write("msg/client.pmq", pmq_image('h', {{-1227, "negative\n"}, {1227, ""}}));
    write_catalogue("msg/os.pmq", {{INT32_MIN, "lowest\n"}, {0, "zero\n"}, {79700, "beyond\n"}});
    in_new_thread([&] {
        // Kept across several changes of catalogue and read again at the end, where it must still
        // hold its text.
        const char *first = msg_get_text(16519);
        EXPECT_STREQ(msg_get_text(-1227), "negative");
        EXPECT_STREQ(msg_get_text(1227), "");
        EXPECT_EQ(msg_get_text(19616), long_text);
        EXPECT_STREQ(msg_get_text(INT32_MIN), "lowest");
        // This function keeps the final newline, which msg_get_text removes, and cuts a text at
        // 159 characters.
        EXPECT_STREQ(msg_text_buf(0), "zero\n");
        EXPECT_STREQ(msg_text_buf(79700), "beyond\n");
        EXPECT_EQ(msg_text_buf(19616), long_text.substr(0, 159));
        EXPECT_STREQ(first, "two\nlines");
        EXPECT_EQ(tls_block.current_arena, nullptr);
    });
}

TEST_F(Messages, CutsToTheBufferAndReportsTheFullLength)
{
    write_catalogue("msg/server.pmq", {{SERVER_MESSAGE, "twelve bytes\n"}});
    in_new_thread([] {
        char buffer[10];
        int32_t length = 0;
        EXPECT_EQ(msg_read_text(SERVER_MESSAGE, buffer, sizeof buffer, &length, nullptr), -1232);
        EXPECT_STREQ(buffer, "twelve by");
        // The length is that of the full text with its newline, 12 + 1, and not what fitted. A
        // size of 14 therefore holds it with its terminator, 13 loses the newline, and 0 writes
        // nothing.
        EXPECT_EQ(length, 13);
        EXPECT_EQ(lookup(SERVER_MESSAGE, 14), "0:twelve bytes\n");
        EXPECT_EQ(lookup(SERVER_MESSAGE, 13), "-1232:twelve bytes");
        EXPECT_EQ(lookup(SERVER_MESSAGE, 0), "-1232:");
        // The built-in text is cut to seven characters too, but the code still says that the
        // message is unknown.
        EXPECT_EQ(lookup(SERVER_MESSAGE + 1, 8), "-1228:Unknown");
    });
}

TEST_F(Messages, HasBuiltInTextsForFailures)
{
    write_catalogue("msg/server.pmq", {{SERVER_MESSAGE, "text\n"}});
    write("msg/net.pmq", "not a catalogue");
    in_new_thread([] {
        // The codes tell the failures apart: -1227 for a file that is missing, -1228 for a number
        // that is not in its file, and -1229 for a file that is no catalogue.
        EXPECT_EQ(lookup(-1227), "-1227:Cannot open file 'client.pmq'\n");
        EXPECT_EQ(lookup(16520), "-1228:Unknown error message number '16520'\n");
        EXPECT_EQ(lookup(-25555), "-1229:Unknown error message number '-25555'\n");
        EXPECT_EQ(lookup(32765, 3), "-1:???");
        EXPECT_EQ(lookup(32766, 3), "-1:???");
        EXPECT_STREQ(msg_text_buf(-1227), "Cannot open file 'client.pmq'\n");
        EXPECT_STREQ(msg_text_buf(32765), "");
        EXPECT_EQ(msg_text_current(16520), nullptr);

        errno = EDOM;
        const char *missing = msg_get_text(-1227);
        EXPECT_EQ(errno, EDOM);
        EXPECT_STREQ(missing, "Message -1227 not found.\n");
        // The second failure returns the same pointer and overwrites the text behind it, so such a
        // text lasts only until the next one. Texts that were found do not have this limit.
        EXPECT_EQ(msg_get_text(INT32_MIN), missing);
        EXPECT_STREQ(missing, "Message -2147483648 not found.\n");
    });
}

TEST_F(Messages, FormatsTheCataloguesFailureTextsOnlyWhenTheyFitTheArgument)
{
    // 32765 takes the file name and 32766 the number. In a width of 6, -1200 gets one space in
    // front, which follows the space after the colon.
    write_catalogue("msg/client.pmq", {{32765, "Kein %s\n"}, {32766, "100%% unbekannt: %6d\n"}});
    in_new_thread([] {
        EXPECT_EQ(lookup(SERVER_MESSAGE), "-1227:Kein server.pmq\n");
        EXPECT_EQ(lookup(-1200), "-1228:100% unbekannt:  -1200\n");
    });
    // Each text lacks the single conversion that suits the argument, or asks for more than that.
    // It is returned unformatted, since printf would otherwise read arguments that do not exist or
    // write through one.
    for (const std::string text : {"%s%s%n\n", "%d %s\n", "%.999999999d\n", "none\n"}) {
        write_catalogue("msg/client.pmq", {{32765, text}, {32766, text}});
        in_new_thread([&] {
            EXPECT_EQ(lookup(SERVER_MESSAGE), "-1227:" + text);
            EXPECT_EQ(lookup(-1200), "-1228:" + text);
        });
    }
}

TEST_F(Messages, FallsBackOnEnglishWhenTheLanguagesFileIsDamaged)
{
    set("DBLANG", "german");
    // This file is found first. Since it is no catalogue, the search goes on to the English one
    // instead of reporting the damage.
    write("msg/german/server.pmq", "rubbish");
    write_catalogue("msg/en_US.8859-1/server.pmq", {{SERVER_MESSAGE, "English\n"}});
    in_new_thread([] { EXPECT_STREQ(msg_get_text(SERVER_MESSAGE), "English"); });
}

TEST_F(Messages, SearchesByLanguageThenLocaleThenTheFixedPlaces)
{
    set("DBLANG", "de_DE.8859-1");
    set("CLIENT_LOCALE", "fr_FR.1252");
    // The hexadecimal directories are code set numbers: 0333 is 819 and 04e4 is 1252. The language
    // is also tried directly below the product directory, but the client locale is not, as its
    // decoy shows.
    expect_search_order({"msg/de_DE.8859-1/", "de_DE.8859-1/", "msg/de_de\\0333/",
                         "msg/fr_fr\\04e4/", "msg/fr_FR.1252/", "msg/en_us/0333/",
                         "msg/en_US.8859-1/", "msg/", "msg/english/"},
                        {"", "fr_FR.1252/"});
}

TEST_F(Messages, AnExplicitLocaleReplacesBothSettings)
{
    set("DBLANG", "german");
    set("CLIENT_LOCALE", "french");
    expect_search_order({"", "msg/it_it\\0333/", "msg/it_IT.819/", "msg/"},
                        {"msg/german/", "msg/french/"}, "it_IT.819");
}

TEST_F(Messages, LangCountsOnlyWithNativeLanguageSupportAndWithoutDblang)
{
    set("LANG", "dutch");
    expect_search_order({"", "msg/"}, {"msg/dutch/"});
    set("DBNLS", "2");
    // Each call starts a new thread, so the changed setting is read afresh. LANG now comes before
    // the fixed places, until DBLANG displaces it below.
    expect_search_order({"msg/dutch/", "", "msg/"}, {});
    set("DBLANG", "german");
    expect_search_order({"msg/german/"}, {"msg/dutch/"});
}

TEST_F(Messages, AThreadKeepsItsDirectoryAndLanguage)
{
    write("msg/german/x.pmq", "");
    write("msg/french/x.pmq", "");
    set("DUDODAZAVUD", "./");
    set("DBLANG", "german");
    in_new_thread([&] {
        EXPECT_STREQ(msg_file_path("x.pmq", nullptr), "./msg/german/x.pmq");
        set("DUDODAZAVUD", "elsewhere");
        set("DBLANG", "french");
        EXPECT_STREQ(msg_file_path("x.pmq", nullptr), "./msg/german/x.pmq");
        // Only the language is dropped. The next search reads "french" from the environment but
        // still starts at "./", not at "elsewhere".
        msg_file_path("x.pmq", "any"); // forgets the language
        EXPECT_STREQ(msg_file_path("x.pmq", nullptr), "./msg/french/x.pmq");
    });
}

TEST_F(Messages, LimitsPathLengths)
{
    set("DUDODAZAVUD", ".");
    set("CLIENT_LOCALE", "french");
    // 127 - 8 = 119 characters, so that "./", the name and "/x.pmq" together make 127. The same
    // name below msg/ gives 131 and is passed over, although the file exists.
    const std::string longest(127 - std::string(".//x.pmq").size(), 'l');
    write("msg/" + longest + "/x.pmq", "");
    write(longest + "/x.pmq", "");
    write("x.pmq", "");
    // A language of 127 characters is accepted but makes the paths too long, so nothing is found.
    // One of 128 is not used at all, and the search reaches ./x.pmq.
    for (const auto &[language, path] : {std::pair{longest, "./" + longest + "/x.pmq"},
                                         {std::string(127, 'l'), ""},
                                         {std::string(128, 'l'), "./x.pmq"}}) {
        set("DBLANG", language.c_str());
        in_new_thread([&] { EXPECT_EQ(msg_file_path("x.pmq", nullptr), path); });
    }

    set("DUDODAZAVUD", std::string(92, 'd').c_str());
    in_new_thread([] {
        EXPECT_STREQ(msg_file_path("9char.pmq", nullptr), "");
        // A product directory that is too long has a code of its own, distinct from that of a
        // missing file.
        EXPECT_EQ(lookup(SERVER_MESSAGE), "-1230:Unknown error message number '16519'\n");
    });
}

TEST_F(Messages, TheShippedCataloguesAnswer)
{
    std::filesystem::current_path(PRODUCT_DIR); // whose own path may be too long
    set("DUDODAZAVUD", ".");
    in_new_thread([] {
        EXPECT_STREQ(msg_get_text(35501), "Morvel Initialization failure;");
        EXPECT_STREQ(msg_get_text(-23101), "Unable to load locale categories.");
        // Asked for by its own number, the failure text comes back with its %s unfilled.
        EXPECT_EQ(lookup(32765), "0:Cannot open file '%s'\n");
        EXPECT_EQ(lookup(79699), "-1228:Unknown error message number '79699'\n");
    });
}

} // namespace
