// Record queries over a bill of materials, through the exports of varnock.dll.
#include "client/setup/dll/varnock/tests/lists_engine.h"

namespace
{

using test::record_file;

class RecordQuery : public Lists
{
protected:
    void load(const std::vector<test::Record> &records)
    {
        DLLCleanBomFileBuffer();
        ASSERT_EQ(DLLReadBomFile(file("files.bom", record_file(records)).c_str(), 0), 1);
    }

    const std::vector<test::Record> records = {
        {"#name=comment,a=1"},
        {"name=r1", "a=1", "b=2"},
        {"name=r2", "c=3"},
        {"name=r3", "a=1"},
        {"name=r4", "a=!1"},
        {"name=r5", "a=y"},
        {""},
        {"name=r6", "a=2", "b=x|y"},
    };
};

TEST_F(RecordQuery, KeepsTheRecordsThatMatchAndFillsTheTemplate)
{

    using test::record_file;
    load(records);
    const Texts all = {"r1", "r2", "r3", "r4", "r5", "r6"};
    const struct {
        const char *defaults, *query, *template_text;
        Texts results;
        Texts boxes = {};
    } cases[] = {
        {"", "a=1,b=2,or,c=3", "{name}", {"r1", "r2"}},
        {"", "a=1, b=2 , or , c=3", "{name}", {"r1", "r2"}},
        {"", "not,a=1", "{name}", {"r2", "r4", "r5", "r6"}},
        {"", "a=x|y", "{name}", {"r4", "r5"}},
        {"", "b=y", "{name}", {"r6"}},
        {"", "a=1", "{name}", {"r1", "r3"}},
        {"", "a=2", "{name}", {"r4", "r6"}},
        {"", "a=", "{name}", {"r1", "r3", "r5", "r6"}},
        {"", "and,a=1,and,b=2", "{name}", {"r1"}},
        {"", "a=1,or", "{name}", all},
        {"", "", "{name}", all},
        {nullptr, nullptr, "{name}", all},
        {"a=1", "a=1", "{name}", {"r1", "r2", "r3"}},
        {"missing", "c=3", "{name}:{missing}", {"r2:"}},
        {"", "c=3", "<{$input$}>", {"<name=r2,c=3>"}},
        {"", "b=2", "{name", {"r1"}},
        {"",
         "c=3",
         "{name}:{missing}",
         {"r2:"},
         {"Support DLL Error: Line 3: symbol missing not found\n"}},
        {"", "a,c=3", "{name}", {"r2"}, {"Support DLL Error: Bad qgrep spec a\n"}},
        {"",
         "a=!1",
         "{name}",
         all,
         {"Support DLL Error: Bad qgrep value spec a=!1\nCannot use (!)."}},
        {"", "c=3", nullptr, {""}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(query(c.defaults, c.query, c.template_text), c.results) << c.query;
        EXPECT_EQ(take_boxes(), c.boxes) << c.query;
    }
}

TEST_F(RecordQuery, JoinsContinuationLinesAndCutsOverlongRecords)
{

    using test::record_file;
    const std::string bom = "name=r1,\\  \r\na=1\r\n" // a continuation, then CR LF
                            "name=r2,a=1\rb=2\n"      // cut at the carriage return
                            "name=r3,pad=" +
                            std::string(9000, 'x') +
                            ",a=1\n"
                            "name=r4,\\\n" +
                            "pad=" + std::string(9000, 'y') + "\\\n" +
                            "a=1\n"
                            "name=r5,a=1";
    DLLReadBomFile(file("files.bom", bom).c_str(), 0);
    EXPECT_EQ(query("", "a=1", "{name}"), (Texts{"r1", "r2", "r5"}));
}

TEST_F(RecordQuery, WarnsOfNegatedAlternativesAndStillNegatesThem)
{
    load({{"name=r1", "a=!x|y"}});
    EXPECT_EQ(query("", "a=z", "{name}={a}"), Texts{"r1=x|y"});
    EXPECT_EQ(take_boxes(), Texts{"Support DLL Error: Qgrep line 1: bad value '!x|y'.\n"
                                  "Cannot mix not (!) and or (|)"});
}

TEST_F(RecordQuery, CollectsTheFieldsThatTheTemplateLacksOnlyWhileSwitchedOn)
{
    load(records);
    char fields[unknown_fields_size] = "?";
    query("", "", "{name}");
    EXPECT_EQ(DLLGetListOfUnknownFields(fields), 1);
    EXPECT_STREQ(fields, "");

    EXPECT_EQ(DLLSetBuildListOfUnknownFieldsFlag(1), 1);
    query("", "c=3,or,b=2", "{name}");
    EXPECT_EQ(DLLGetListOfUnknownFields(fields), 1);
    EXPECT_STREQ(fields, "a,b,c");
    query("a,b", "", "{a}{b}{name}x");
    DLLGetListOfUnknownFields(fields);
    EXPECT_STREQ(fields, "c") << "each run starts a new list";

    EXPECT_EQ(DLLSetBuildListOfUnknownFieldsFlag(0), 1);
    DLLGetListOfUnknownFields(fields);
    EXPECT_STREQ(fields, "");
}

TEST_F(RecordQuery, TheTagsPlaceholderStandsForTheSelectedComponents)
{

    using test::record_file;
    load({{"component=core", "f=1"}, {"component=docs", "f=2"}, {"component=tools", "f=3"}});
    EXPECT_EQ(query("", "component=$TAGS$", "{f}"), (Texts{"1", "2", "3"})) << "none selected";
    read_components({{"type=com", "name=core"}, {"type=com", "name=tools"}});
    EXPECT_EQ(query("", "component=$TAGS$", "{f}"), (Texts{"1", "3"}));
}

} // namespace
