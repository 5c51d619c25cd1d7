// Installer variables through the exports of varnock.dll.
#include "client/setup/dll/tests/engine.h"

namespace
{

class Variables : public Engine
{
protected:
    using Settings = std::vector<std::pair<std::string, std::string>>;

    std::string replaced(const Settings &settings, const std::string &text)
    {
        for (const auto &[name, value] : settings)
            DLLSetVariable(name.c_str(), value.c_str());
        std::string buffer = text + '\0';
        buffer.resize(std::max(buffer.size(), string_buffer_size) + 1, '?');
        EXPECT_EQ(DLLReplaceVariables(buffer.data()), 1);
        EXPECT_EQ(buffer.back(), '?');
        for (const auto &setting : settings)
            DLLDeleteVariable(setting.first.c_str());
        return buffer.c_str();
    }
};

TEST_F(Variables, AreSetChangedAndDeleted)
{
    EXPECT_EQ(variable("A"), std::nullopt);
    EXPECT_EQ(DLLSetVariable("A", "a longer one"), 1);
    EXPECT_EQ(DLLSetVariable("a", nullptr), 1);
    EXPECT_EQ(DLLSetVariable("A", "two"), 1);
    EXPECT_EQ(variable("A"), "two");

    EXPECT_EQ(DLLDeleteVariable("A"), 1);
    EXPECT_EQ(DLLDeleteVariable("A"), 0);
    EXPECT_EQ(variable("A"), std::nullopt);
    EXPECT_EQ(variable("a"), "");
}

TEST_F(Variables, AreCutToTheirFieldsAndToTheBuffer)
{
    const std::string name(40, 'n'), stored_name(31, 'n');
    DLLSetVariable(name.c_str(), std::string(300, 'v').c_str());
    EXPECT_EQ(variable(name), std::nullopt);
    EXPECT_EQ(variable(stored_name), std::string(255, 'v'));

    std::string buffer = "?????";
    EXPECT_EQ(DLLGetVariable(stored_name.c_str(), buffer.data(), 0), 0);
    EXPECT_EQ(buffer, "?????");
    EXPECT_EQ(DLLGetVariable(stored_name.c_str(), buffer.data(), 4), 3);
    EXPECT_EQ(buffer, std::string("vvv\0?", 5));
}

TEST_F(Variables, AreReplacedInTheOrderTheyWereSet)
{
    EXPECT_EQ(replaced({{"A", "x"}}, "AABa"), "xxBa");
    EXPECT_EQ(replaced({{"GONE", ""}, {"", "never"}}, "[GONE]"), "[]");
    EXPECT_EQ(replaced({{"$home", "C:"}, {"$bin", "$home\\bin"}}, "$bin;$home"), "C:\\bin;C:");
    EXPECT_EQ(replaced({{"$d", "1"}, {"$dir", "2"}}, "$dir"), "1ir");
    EXPECT_EQ(replaced({{"$dir", "2"}, {"X", "$dir"}, {"$d", "1"}}, "$dir X $d"), "2 2 1");
    EXPECT_EQ(replaced({{"A", "x"}}, std::string(1000, 'A')), std::string(1000, 'x'));
}

TEST_F(Variables, ValuesThatLeadInACircleEndAndLeaveTheOthersTheirTurn)
{
    EXPECT_EQ(replaced({{"A", "A"}, {"B", "b"}}, "A B"), "A b");
    EXPECT_EQ(replaced({{"A", "B"}, {"B", "A"}, {"C", "c"}}, "A C"), "A c");
    EXPECT_EQ(replaced({{"A", "xA"}}, "A."), std::string(32, 'x') + "A.");
}

TEST_F(Variables, AResultIsCutAtTheLimitOrAtTheLengthThatTheTextHad)
{
    EXPECT_EQ(replaced({{"A", std::string(255, 'A')}}, "A"), std::string(2047, 'A'));
    EXPECT_EQ(replaced({{"A", "xx"}}, std::string(3000, 'A')), std::string(3000, 'x'));
}

} // namespace
