#include "clientrt/clientrt.h"
#include "testsupport/import_hook.h"

#include <gtest/gtest.h>

#include <map>

// A test cannot change the system's own locale, so it answers in the system's place.
class Langinfo : public testing::Test
{
protected:
    std::map<LCTYPE, std::string> settings;

private:
    const test::ImportHook<GetLocaleInfoA> system_{
        nullptr, "GetLocaleInfoA", [this](LCID locale, LCTYPE setting, char *text, int size) {
            if (locale != LOCALE_SYSTEM_DEFAULT || !settings.contains(setting))
                return 0;
            return std::snprintf(text, size, "%s", settings[setting].c_str()) + 1;
        }};
};

TEST_F(Langinfo, GivesTheDateOrderOfARegularPattern)
{
    const std::pair<const char *, const char *> cases[] = {
        {"M/d/yy", "/M/D/Y"}, {"dd.MM.yyyy", "/D.M.Y"}, {"YYYY-mm-DD", "/Y-M-D"},
        {"d. M. yy", ""},     {"ddMMyy", ""},           {"MM/yy", ""},
    };
    for (const auto &[pattern, order] : cases) {
        settings = {{LOCALE_SDATE, "/-"}, {LOCALE_SSHORTDATE, pattern}};
        EXPECT_STREQ(nl_langinfo(1), order) << pattern;
    }
}

TEST_F(Langinfo, GivesTheLanguageAndOtherwiseNothing)
{
    settings = {{LOCALE_SABBREVLANGNAME, "ENU"}};
    for (const int item : {1, 2}) {
        EXPECT_STREQ(nl_langinfo(100), "ENU");
        EXPECT_STREQ(nl_langinfo(item), "");
    }
}
