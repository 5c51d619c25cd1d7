// String files through the exports of varnock.dll.
#include "client/setup/dll/tests/engine.h"

namespace
{

using namespace std::string_literals;

class StringFile : public Engine
{
protected:
    std::string text_of(const char *token)
    {
        char text[4096];
        DLLGetTagString(token, text, sizeof text);
        return text;
    }

    // As "result token=text". The buffers begin with "?" and have a guard byte behind them.
    std::string next_pair(int first)
    {
        std::string token(string_token_size + 1, '?'), text(string_buffer_size + 1, '?');
        token[1] = text[1] = '\0';
        const int result = DLLGetNextTagAndString(token.data(), text.data(), first);
        EXPECT_EQ(token.back(), '?');
        EXPECT_EQ(text.back(), '?');
        return std::to_string(result) + " " + token.c_str() + "=" + text.c_str();
    }
};

TEST_F(StringFile, TheEarliestEntryWinsUntilTheListIsClosed)
{
    EXPECT_EQ(read_strings("A=##first##\r\nSETUP_STR_NOOPEN=##own##\r\nA=##again##\r\n"), 1);
    EXPECT_EQ(read_strings("A=##second##\nB=##b##\nC"), 1);
    EXPECT_EQ(text_of("A"), "first");
    EXPECT_EQ(text_of("a"), "a");
    EXPECT_EQ(text_of("B"), "b");
    EXPECT_EQ(text_of("C"), "- no data -");
    EXPECT_EQ(text_of("SETUP_STR_NOOPEN"), "own");

    EXPECT_EQ(DLLCloseStringFile(), 1);
    EXPECT_EQ(DLLCloseStringFile(), 1);
    EXPECT_EQ(text_of("A"), "A");
    EXPECT_EQ(text_of("SETUP_STR_NOOPEN"), "Cannot open %s file");
}

TEST_F(StringFile, ALookupStaysInsideTheBuffer)
{
    read_strings("A=##abcd##");
    const struct {
        const char *token;
        int size;
        int result;
        std::string buffer;
    } cases[] = {
        {"A", 8, 7, "abcd\0\0\0??"s},      {"A", 7, 5, "abcd\0\0\0??"s},
        {"A", 5, 3, "abc\0\0????"s},       {"A", 3, 1, "a\0\0??????"s},
        {"A", 2, 0, "\0????????"s},        {"A", 0, 0, "?????????"},
        {"A", -1, 0, "?????????"},         {"SETUP_STR_NOOPEN", 6, 0, "Cann\0????"s},
        {"UNKNOWN", 6, -1, "UNKNO\0???"s},
    };
    for (const auto &c : cases) {
        std::string buffer(9, '?');
        EXPECT_EQ(DLLGetTagString(c.token, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(buffer, c.buffer) << c.size;
    }
}

TEST_F(StringFile, ListsPairsWithTheFirstOneTwice)
{
    EXPECT_EQ(next_pair(1), "0 ?=?");
    read_strings("A=##a##\n" + std::string(300, 'B') + "=##" + std::string(2048, 'b') + "##\n");

    EXPECT_EQ(next_pair(1), "1 A=a");
    EXPECT_EQ(next_pair(0), "1 A=a");
    text_of("UNKNOWN"); // a lookup in between does not lose the place
    EXPECT_EQ(next_pair(0), "1 " + std::string(255, 'B') + "=" + std::string(2047, 'b'));
    EXPECT_EQ(next_pair(0), "0 =");
    EXPECT_EQ(next_pair(1), "1 A=a");
}

TEST_F(StringFile, ABadFileIsReportedOnceAndItsEntriesStay)
{
    for (const std::string &file :
         {"\xFF\xFEZ=##z##"s, "A=##" + std::string(100000, 'a') + "##\nZ=##z##"}) {
        EXPECT_EQ(read_strings(file), 0);
        EXPECT_EQ(take_boxes(),
                  Texts{"Support DLL Error: Error reading file " + string_file +
                        ".  The line format for the file must be as follows:\n"
                        "<token>=##<string>##\nFor example:\nHELP_TEXT=##This is help.##"});
        EXPECT_EQ(text_of("Z"), "z");
        DLLCloseStringFile();
    }
}

TEST_F(StringFile, AMissingFileIsReportedWhateverItsName)
{
    EXPECT_EQ(DLLReadStringFile("no%sfile"), 0);
    EXPECT_EQ(take_boxes(), Texts{"Support DLL Error: Cannot open support file no%sfile."});
    EXPECT_EQ(DLLReadStringFile(std::string(5000, 'p').c_str()), 0);
    EXPECT_EQ(take_boxes().size(), 1u);
}

TEST_F(StringFile, ATextIsAFormatOnlyWithExactlyOneStringConversion)
{
    const std::pair<std::string, std::string> cases[] = {
        {"100%% sure: %s!", "100% sure: absent.dll!"},
        {"%s and %s", "%s and %s"},
        {"%n%s", "%n%s"},
        {"%d", "%d"},
        {std::string(253, 't') + "%s", std::string(253, 't') + "%"}, // cut by the box's buffer
    };
    for (const auto &[text, shown] : cases) {
        read_strings("SETUP_STR_DLL_TITLE=##%s Setup##\nSETUP_STR_NOCUSTOMLOAD=##" + text + "##");
        DLLAddDialog(dialog_custom_dialog, "D", "init", "true", "absent.dll", "", "", "");
        EXPECT_EQ(take_boxes(), Texts{"%s Setup: " + shown});
        DLLCloseStringFile();
    }
}

} // namespace
