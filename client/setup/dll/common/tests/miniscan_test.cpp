// The scanner and its buffered reader.
#include "client/setup/dll/common/c_src/parsers/miniscan.h"

#include "testsupport/files.h"

#include <gtest/gtest.h>

namespace
{

std::string read_rest(ScannerInfo *scanner)
{
    std::string text;
    for (char c; scan_getc(scanner, &c);)
        text += c;
    return text;
}

TEST(Scanner, SplitsTokens)
{
    const struct {
        const char *text;
        const char *delimiters;
        bool keep_white;
        const char *tokens; // each as kind(text)
    } cases[] = {
        {"HELP=##Is it.##", "=#-", false, "1(HELP)200(=)200(#)200(#)1(Is)1(it.)200(#)200(#)"},
        {" \t\r\n\v\fa=b  c ", nullptr, false, "1(a=b)1(c)"},
        {"a \r\n\n b c\n", "\n", false, "1(a)6(\n)1(b)1(c)6(\n)"},
        {"a\t\tb \nc ", " \n", false, "1(a)7( )1(b)6(\n)1(c)7( )"},
        {"a \t\nb,", ",\n", true, "1(a)7( \t\n)1(b)200(,)"},
        {"0123456789 x", nullptr, false, "1(0123456)1(x)"},
        {"          x", nullptr, true, "7(       )1(x)"},
        {"  ", "=", false, ""},
    };
    for (const auto &c : cases) {
        ScannerInfo scanner;
        scan_init(&scanner, nullptr, c.text);
        std::string tokens;
        char token[8];
        token_kind kind;
        while (scan_token(&scanner, token, sizeof token, &kind, c.delimiters, c.keep_white))
            tokens += std::to_string(kind) + "(" + token + ")";
        EXPECT_EQ(tokens, c.tokens);
        EXPECT_EQ(kind, token_none);
    }
}

TEST(Scanner, PushBackKeepsOrderAndLinesAndDropsTheExcess)
{
    ScannerInfo scanner;
    scan_init(&scanner, nullptr, "a\nb\n");
    EXPECT_EQ(read_rest(&scanner), "a\nb\n");
    EXPECT_EQ(scanner.line, 3);

    const std::string fits = "b\n" + std::string(125, 'c') + "d";
    scan_unget_string(&scanner, ("lost\n" + fits).c_str());
    EXPECT_EQ(scanner.line, 2);
    EXPECT_EQ(read_rest(&scanner), fits);
    EXPECT_EQ(scanner.line, 3);
}

TEST(Scanner, ReadsFilesByteForByteAcrossBlocks)
{
    const test::TempDir temp;
    for (const size_t size : {0, 4096, 10000}) {
        std::string bytes;
        while (bytes.size() < size)
            bytes.append("\r\n\x1A\0\xFF", 5);
        bytes.resize(size);
        test::write_file(temp / "file", bytes);

        ScannerInfo *scanner = scan_init(nullptr, (temp / "file").c_str(), "not this");
        EXPECT_EQ(read_rest(scanner), bytes);
        EXPECT_EQ(scanner->source, source_none);
        scan_close(scanner);
    }
}

TEST(Scanner, AFileThatCannotBeOpenedLeavesNoSource)
{
    const test::TempDir temp;
    test::write_file(temp / "file", "text");
    ScannerInfo scanner;
    scan_init(&scanner, (temp / "file").c_str(), nullptr);
    EXPECT_FALSE(scan_open_file(&scanner, (temp / "missing").c_str()));
    EXPECT_EQ(read_rest(&scanner), "");
}

} // namespace
