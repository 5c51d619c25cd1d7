// vortle.exe under a seeded loop of damaged command lines: unknown commands, huge and negative
// numbers, empty and very long texts, bytes above 127. Each gets the usage or an error text and an
// exit status; none crashes or hangs.
#include "testsupport/mutator.h"
#include "vortle/tests/dump_fixture.h"

#include <cctype>

namespace
{

// With a live server, so that every command gets past the attach to its own checks.
struct CommandLine : LiveServer {
    // `-t` before a view word follows the server for as long as it runs.
    static bool follows(const std::vector<std::string> &arguments)
    {
        // With "-t" alone the program takes it as the command word and prints the usage, so only
        // two or more words can follow the server.
        if (arguments.size() < 2 || arguments[0] != "-t")
            return false;
        // Lower-casing catches "FRVIEW", which the program accepts. It also catches mixed case
        // such as "View", which the program refuses; skipping those rounds costs only a little
        // coverage, while missing one that follows would hang the test.
        std::string word = arguments[1];
        for (char &c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return word == "view" || word == "fview" || word == "rview" || word == "frview";
    }
};

TEST_F(CommandLine, MutatedArgumentsGetAnAnswer)
{
    server.write_numbered(5);
    const std::string dump = site.dir / "dump";
    server.dump(dump);
    // The numbers straddle the 32-bit limits: 2147483648 is one above the largest signed value,
    // -2147483649 one below the smallest. The 5000-character word is far longer than the 260-byte
    // path buffer.
    const std::vector<std::string> words = {"on",
                                            "off",
                                            "empty",
                                            "lite",
                                            "med",
                                            "heavy",
                                            "HEAVY",
                                            "size",
                                            "session",
                                            "info",
                                            "view",
                                            "fview",
                                            "rview",
                                            "FRVIEW",
                                            "-t",
                                            "-c",
                                            "-f",
                                            "-V",
                                            "VRF_SQL",
                                            "VRF_CALL",
                                            "VRF_SKELM",
                                            "0",
                                            "1",
                                            "-1",
                                            "5000",
                                            "2147483647",
                                            "2147483648",
                                            "-2147483649",
                                            "99999999999999999999",
                                            "0x10",
                                            "1e9",
                                            "",
                                            std::string(5000, 'x'),
                                            "\xE9t\xE9",
                                            "\xFF\xFE\x80",
                                            "stdin",
                                            dump,
                                            dump + ".missing",
                                            "unknown",
                                            "%s%n%x",
                                            "-"};

    test::Mutator mutator;
    for (int round = test::fuzz_rounds(120); round > 0; round--) {
        std::vector<std::string> arguments(1 + mutator.below(5));
        for (std::string &argument : arguments) {
            argument = words[mutator.below(words.size())];
            // About one word in four is mutated. Five arguments cut at 6000 characters come to
            // 30000 before any quoting, below the 32767 that a Windows command line can hold.
            if (mutator.below(4) == 0 && !argument.empty())
                argument = mutator.mutate(argument).substr(0, 6000);
            // A program sees an argument only up to its first zero byte. Cutting there before
            // follows() is asked makes it judge the same text that the program will get.
            argument.erase(std::find(argument.begin(), argument.end(), '\0'), argument.end());
        }
        // A skipped round is not replaced, so fewer commands may run than rounds were asked for.
        if (follows(arguments))
            continue;
        SCOPED_TRACE(testing::PrintToString(arguments).substr(0, 200));
        const test::RunResult result = vortle(arguments);
        // Status 0 covers commands that succeed and 1 those refused; any other status means the
        // program did not end through its own exits. The text looked for below is what the GNU C++
        // runtime prints for an uncaught exception.
        ASSERT_TRUE(result.status == 0 || result.status == 1) << result.status << result.err;
        EXPECT_THAT(result.err, testing::Not(testing::HasSubstr("terminate called")));
    }
}

} // namespace
