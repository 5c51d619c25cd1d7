// The string file grammar.
#include "client/setup/dll/varnock/string_parser.h"

#include "testsupport/mutator.h"

#include <gtest/gtest.h>

namespace
{

// Each entry as token(text), and "!" at the end after a format error.
std::string parse(std::string_view file)
{
    ScannerInfo scanner;
    scan_init(&scanner, nullptr, nullptr);
    scan_set_string(&scanner, file.data(), file.size());
    string_parser parser(&scanner);
    std::string entries;
    while (parser.next_entry())
        entries += parser.token() + ("(" + std::string(parser.text()) + ")");
    return parser.format_error() ? entries + "!" : entries;
}

TEST(StringParser, ReadsEntries)
{
    const std::string longest(2048, 't'), long_word(200, 'w');
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"A=##one##\nB=##two##\n", "A(one)B(two)"},
        {"A=##one##\r\nB=##two##\r\n", "A(one)B(two)"},
        {"  A is # skipped\n to ##one##\nB##two##\nC-D=####\n", "A(one)B(two)C()"},
        {"- X=##no##\n  -\nA=##- one##\n-last", "A(- one)"},
        {"A=##one ##\r\n\r\n  ##two##\n##three##\nB=##b##", "A(one twothree)B(b)"},
        {"A=###a## b###\n", "A(#a## b#)"},
        {"A=##a###\n###\nb##\n", "A(a##\nb)"},
        {"A=##\nline\r\n##\n", "A(\nline\r\n)"},
        // Number signs that are missing
        {"A=##open\nB=##b##\n", "A(open\nB=##b)"},
        {"A=##open#", "A(open#)"},
        {"A=##a##\nB=b\n", "A(a)B(- no data -)"},
        // Words that are longer than the push-back stack or than a token
        {"A=##a##\n" + long_word + "=##b##\n-" + long_word + "\n", "A(a)" + long_word + "(b)"},
        {std::string(5000, 'w') + "=##b##", std::string(255, 'w') + "(b)"},
        // Format errors
        {"A=##" + longest + "##\n", "A(" + longest + ")"},
        {"A=##" + longest + "x##\nB=##b##", "A(" + longest.substr(1) + "x)B(b)!"},
        {"A=##" + longest + "##\n##x##", "A(" + longest.substr(1) + "x)!"},
        {"\xFF\xFE", "!"},
        {"\xFE\xFF A=##a##", "A(a)!"},
        {"\xFFZ=##a##", "\xFFZ(a)"},
    };
    for (const auto &[file, entries] : cases)
        EXPECT_EQ(parse(file), entries) << file;
}

TEST(StringParser, SurvivesDamagedFiles)
{
    const std::string file = "- note\r\nA=##one##\r\n  ##two##\n" + std::string(255, 'B') + "=##" +
                             std::string(2048, 't') + "##\nC=####";
    test::Mutator mutator;
    for (int round = test::fuzz_rounds(500); round > 0; round--)
        parse(mutator.mutate(file));
}

} // namespace
