// Event alarms: the class texts, the command lines that the alarm programs receive, and what a
// thread remembers of its alarms.
#include "belib/belib.h"
#include "belib/mt_alarm_seam.h"
#include "belib/mt_exec_seam.h"
#include "testsupport/simserver/server_process.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{

// The words of a line as a POSIX shell splits them (quotes and backslashes; no expansions).
std::vector<std::string> shell_split(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: a pair of quotes between blanks gives an
    // empty word, while two blanks in a row give nothing.
    bool in_word = false;
    for (size_t at = 0; at < line.size(); at++) {
        const char c = line[at];
        if (c == ' ') {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        // Between single quotes everything is literal, blanks and backslashes included. The word
        // goes on after the closing quote, so 'it'\''s' is put together from three pieces into
        // it's.
        if (c == '\'') {
            const size_t end = line.find('\'', at + 1);
            EXPECT_NE(end, line.npos) << line;
            word += line.substr(at + 1, end - at - 1);
            at = end;
        } else if (c == '\\' && at + 1 < line.size()) {
            word += line[++at];
        } else {
            word += c;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

// A text as a simulated server's command operand.
std::string operand(const std::string &text)
{
    std::string quoted = "\"";
    // Quotes and backslashes get a backslash in front, so that the server's command parser gives
    // back the same text: a"b is sent as "a\"b".
    for (const char c : text)
        quoted += c == '"' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
    return quoted + '"';
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        // A line feed at the very end doesn't add an empty line, but one in the middle does:
        // "a\n\nb\n" gives "a", "" and "b".
        at = end == text.npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(AlarmClassText, TheNameFillsTheConversionWithTheValueItHas)
{
    // The name's type matters as much as its value: the table passes strings, an int and a long,
    // and the text's own conversion may ask for the other kind. Class 7 has no conversion, so its
    // name is dropped.
    const struct {
        int alarm_class;
        alarm_name name;
        const char *text;
    } cases[] = {
        {1, "orders", "Table failure: 'orders';"},
        {4, 3, "Chunk is off-line 3."},
        {23, 17L, "Logical Log 17 Complete;"},
        {7, "ignored", "Morvel Initialization failure;"},
        {99, "x", "init_alarm(): alarmprog = 'x'"},
        // A value of the other kind is printed as it is, never read as an address.
        {99, 12, "init_alarm(): alarmprog = '12'"},
        {4, "%s%n", "Chunk is off-line %s%n."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(alarm_class_text(alarm_row_of(c.alarm_class), c.name), c.text)
            << c.alarm_class;
    EXPECT_EQ(alarm_row_of(0).message, 1590);
    EXPECT_EQ(alarm_row_of(25).message, 35573);
    // The result is 1 for a string conversion; a number conversion and a text without any
    // conversion both give 0.
    EXPECT_EQ(alarm_text_has_string("Table failure: '%s';"), 1);
    EXPECT_EQ(alarm_text_has_string("Log Backup aborted: %ld;"), 0);
    EXPECT_EQ(alarm_text_has_string("Long Transaction detected;"), 0);
}

// A server in this process whose start call records what it is handed.
struct AlarmInProcess : testing::Test {
    AlarmInProcess()
    {
        // The hook is a plain function pointer and the lambda can't capture, which is why the
        // recorded commands and the switch for the inner alarm are static.
        mt_exec_nowait_start = [](const char *command, uintptr_t) {
            starts().push_back(command);
            // Raised from within the start call, while the outer alarm is still being handled. If
            // the inner alarm started a program too, it would come back here and recurse.
            if (inner_alarm)
                invoke_alarm(6, "inner", 3, "inner alarm", nullptr, 0);
            return 0;
        };
        // The options hold a bare pointer into the member string, so the destructor clears it
        // before that string is destroyed.
        mt_options.alarm_program = program.c_str();
    }
    ~AlarmInProcess() override
    {
        mt_exec_nowait_start = nt_spawn_nowait;
        mt_options.alarm_program = nullptr;
        // The list outlives the fixture object, so it is emptied here; otherwise the next test
        // would count these starts as its own.
        starts().clear();
        inner_alarm = false;
    }
    static std::vector<std::string> &starts()
    {
        static std::vector<std::string> seen;
        return seen;
    }
    static inline bool inner_alarm = false;

    const test::Installation site;
    const test::TempDir dir;
    const std::string record = dir / "arguments";
    const test::ScopedEnv target{"RECORD_ARGUMENTS_TO", record};
    const std::string program = test::built_file("record_arguments.exe");
    test::SimulatedServer server;
};

// Each case acts as a thread of its own, as the server's alarms of different threads do.
template <typename Work> void on_new_thread(Work work)
{
    // No thread is created. The calling thread drops what it remembers of earlier alarms, and the
    // work then runs in place.
    alarm_forget_thread();
    work();
}

TEST_F(AlarmInProcess, AnAlarmInsideAnAlarmIsOnlyLogged)
{
    inner_alarm = true;
    on_new_thread([] { invoke_alarm(6, "outer", 3, "outer alarm", nullptr, 0); });
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_THAT(starts()[0], HasSubstr("outer alarm"));
}

TEST_F(AlarmInProcess, AfterAFatalAlarmTheThreadStartsNoMorePrograms)
{
    on_new_thread([] {
        invoke_alarm(6, "MT", 5, "fatal", nullptr, 0);
        invoke_alarm(6, "MT", 3, "later", nullptr, 0);
        invoke_alarm(6, "MT", 5, "fatal again", nullptr, 0);
    });
    // Severity 5 runs the program without the start hook, so its arguments are in the record file.
    // They come one to a line and end with "--"; the null details arrive as an empty argument. A
    // single block shows that "fatal again" ran nothing.
    EXPECT_THAT(lines_of(test::read_file(record)),
                ElementsAre("5", "6", "Internal Subsystem failure: 'MT'", "fatal", "", "--"));
    EXPECT_TRUE(starts().empty());
    // Once the remembered state is dropped, programs start again, so the block belongs to the
    // thread and not to the server.
    on_new_thread([] { invoke_alarm(6, "MT", 3, "another thread", nullptr, 0); });
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(AlarmInProcess, SeverityOneAndClassesWithoutARowStartNothing)
{
    on_new_thread([] {
        invoke_alarm(6, "MT", 1, "quiet", nullptr, 0);
        invoke_alarm(99, "x", 3, "unknown class", nullptr, 0);
        invoke_alarm(0, "x", 3, "class 0", nullptr, 0);
        // Severity 0 asks for the row's default, which is 2 for class 13. This is the one start
        // that the test expects.
        invoke_alarm(13, "x", 0, "default severity 2", nullptr, 0);
    });
    ASSERT_EQ(starts().size(), 1u);
    // Two levels of quoting are undone: the outer split yields sh, -c and the text, and splitting
    // the text puts the severity second, after the program.
    EXPECT_EQ(shell_split(shell_split(starts()[0]).at(2)).at(1), "2");
}

TEST_F(AlarmInProcess, TheProductProgramIsStartedThroughShWhenItExists)
{
    // Without a configured program the alarm falls back to the one in the installation's bin
    // directory.
    mt_options.alarm_program = nullptr;
    const std::string bin = site.dir / "bin";
    std::filesystem::create_directories(bin);
    on_new_thread([] { invoke_alarm(23, 5L, 3, "before", nullptr, 0); });
    EXPECT_TRUE(starts().empty());
    // An empty file is enough, because only its existence counts: the hook records the command and
    // runs nothing.
    test::write_file(bin + "\\dlvtalrm.exe", "");
    on_new_thread([] { invoke_alarm(23, 5L, 3, "it's there", "d", 0); });
    // With this device class 23 starts nothing, while class 22 still does.
    mt_options.device = "/dev/null";
    on_new_thread([] { invoke_alarm(23, 6L, 3, "silenced", nullptr, 0); });
    on_new_thread([] { invoke_alarm(22, 6L, 3, "not silenced", nullptr, 0); });
    // Reset before the ASSERT below, which may leave the test early and would let the setting leak
    // into later ones.
    mt_options.device = nullptr;
    ASSERT_EQ(starts().size(), 2u);
    const auto words = shell_split(starts()[0]);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "sh");
    EXPECT_EQ(words[1], "-c");
    EXPECT_THAT(shell_split(words[2]),
                ElementsAre(site.dir.path() + "\\bin\\dlvtalrm.exe", "3", "23",
                            "Logical Log 5 Complete;", "it's there", "d"));
    EXPECT_THAT(starts()[1], HasSubstr(" 22 "));
}

// The configured program, started without waiting, as "/bin/sh -c TEXT".
TEST(AlarmInServer, TheShellLineSplitsIntoTheAlarmsTexts)
{
    const test::Installation site;
    const std::string program = "/opt/alarm prog";
    // The path holds a blank and is quoted within the option, so that the inner split returns it
    // as one word.
    test::ServerProcess server({"--alarm-program", "'/opt/alarm prog'"});
    // Severity 0 turns into 3, the default of class 4, and the question mark in the text arrives
    // as a blank.
    std::string started = server.ask("alarm 4 0 3 \"m?n\"");
    auto words = shell_split(started);
    ASSERT_EQ(words.size(), 3u) << started;
    EXPECT_EQ(words[0], "/bin/sh");
    EXPECT_EQ(words[1], "-c");
    EXPECT_THAT(shell_split(words[2]),
                ElementsAre(program, "3", "4", "Chunk is off-line 3.", "m n", ""));

    // Holds the characters that a shell would act on: both quotes, a backquote, a substitution,
    // separators and a backslash at the end, where it could swallow the closing quote.
    const std::string nasty = "it's \"a\" & b | c; $(x) `y` \\";
    started = server.ask("alarm 1 3 " + operand(nasty) + " " + operand(nasty) + " " +
                         operand(nasty));
    words = shell_split(started);
    ASSERT_EQ(words.size(), 3u) << started;
    EXPECT_THAT(shell_split(words[2]), ElementsAre(program, "3", "1",
                                                   "Table failure: '" + nasty + "';", nasty,
                                                   nasty));
    EXPECT_EQ(server.ask("alarm 99 3 \"x\" \"no row\""), "");
}

// The fatal alarm's command line goes through the command processor to a program of ours. Each
// alarm command acts as a thread of its own, so every one of them may run the program.
TEST(AlarmInServer, FatalAlarmTextsReachTheProgramAsSingleArguments)
{
    const test::Installation site;
    const test::TempDir dir;
    const std::string record = dir / "arguments", injected = dir / "injected";
    const test::ScopedEnv target("RECORD_ARGUMENTS_TO", record);
    test::ServerProcess server({"--alarm-program", test::built_file("record_arguments.exe")});
    // An empty second member beside a text that isn't empty means that the text is expected back
    // as it was sent.
    const struct {
        std::string text, arrives;
    } cases[] = {
        {"say \"hi\"", "say \"hi\""},
        {"odd \" quote", "odd \" quote"},
        {"a & echo x > " + injected, ""},
        {"a | echo x > " + injected, ""},
        {"<in >out", "<in >out"},
        {"^caret^^", "^caret^^"},
        {"100% sure", "100% sure"},
        {"lone %", "lone %"},
        {"%% twice %%", "%% twice %%"},
        {"two  blanks", "two  blanks"},
        {"trailing\\", "trailing\\"},
        {"ends/", "ends\\"},
        {"a\\\"b", "a\\\"b"},
        {"(what?)", "(what )"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // Without this, a program that didn't run could pass on the record left by the previous
        // case.
        std::filesystem::remove(record);
        const std::string arrives = c.arrives.empty() && !c.text.empty() ? c.text : c.arrives;
        std::string expected = arrives;
        // Slashes arrive as backslashes, also in the class text, so "ends/" is expected as "ends\"
        // and the injected path changes likewise.
        std::replace(expected.begin(), expected.end(), '/', '\\');
        server.command("alarm 6 5 " + operand(c.text) + " " + operand(c.text) + " " +
                       operand(c.text));
        EXPECT_THAT(lines_of(test::read_file(record)),
                    ElementsAre("5", "6", "Internal Subsystem failure: '" + expected + "'",
                                expected, expected, "--"))
            << c.text;
    }
    // Had the command processor acted on an & or a | in a text, the echo behind it would have
    // created this file.
    EXPECT_FALSE(std::filesystem::exists(injected));
}

} // namespace
