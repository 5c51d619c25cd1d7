/*
 * Checks how configuration text becomes a list of entries, from single tokens through whole files
 * to validation of the finished list. Most tests write text through the fixture's read_config,
 * inspect the entries or the shared error record, and free the list with csm_config_free. The
 * validation test damages a correctly parsed list by hand, since the parser refuses such input
 * itself. The token test needs no file and moves a cursor along one string.
 */
#include "asf/csm/tests/csm_fixture.h"

#include <cstring>

namespace
{

using CsmConfig = CsmTest;

// Counts from 0 in file order and has no bounds check, so index must be below the list's count.
csm_config_entry *entry_at(csm_list *list, int index)
{
    csm_node *node = list->first;
    while (index-- > 0)
        node = node->next;
    return static_cast<csm_config_entry *>(node->object);
}

TEST_F(CsmConfig, ReadsDefinitionsAndStacks)
{
    // A file without definitions is still a success: the result is an empty list, not null, which
    // stands for failure.
    csm_list *list = read_config("# only a comment\n\n   # another\r\n");
    ASSERT_NE(list, nullptr) << error.text;
    EXPECT_EQ(csm_list_count(list), 0);
    csm_config_free(list, &error);

    list = read_config("Mod(\"lib.dll\", \"\", \"\") # trailing\r\n"
                       "pair mod, MOD\n"
                       "esc(\"a\\\"b\\\\c\", \"split fail=3\", \"token=x\")\n");
    ASSERT_NE(list, nullptr) << error.text;
    ASSERT_EQ(csm_list_count(list), 3);
    const csm_config_entry *module = entry_at(list, 0);
    EXPECT_STREQ(module->library, "lib.dll");
    // An empty string in the file is stored as a null pointer, so an option left empty reads like
    // one left out.
    EXPECT_EQ(module->argument, nullptr);
    EXPECT_EQ(module->options, nullptr);
    EXPECT_EQ(module->stacked, nullptr);
    const csm_config_entry *stack = entry_at(list, 1);
    ASSERT_NE(stack->stacked, nullptr);
    EXPECT_EQ(csm_list_count(stack->stacked), 2);
    // Both "mod" and "MOD" resolve to the one entry named "Mod": names ignore case, a member may
    // repeat, and a stack points at the entries of the main list instead of copying them.
    EXPECT_EQ(stack->stacked->first->object, module);
    EXPECT_EQ(stack->stacked->last->object, module);
    const csm_config_entry *escaped = entry_at(list, 2);
    // In the file, a backslash keeps the next quote or backslash as a plain character, so the
    // quote after a does not end the string.
    EXPECT_STREQ(escaped->library, "a\"b\\c");
    EXPECT_STREQ(escaped->argument, "split fail=3");
    EXPECT_STREQ(escaped->options, "token=x");
    EXPECT_EQ(csm_config_find(list, "ESC"), escaped);
    EXPECT_EQ(module->load_state, CSM_NOT_LOADED);
    csm_config_free(list, &error);
}

TEST_F(CsmConfig, RefusesBadFilesNamingTheLine)
{
    // A null message means that only the code is compared, and code 0 marks text that must load.
    // In that case both lines are exactly 1024 bytes: 1 + 1023, and 3 + 1019 + 2. The line ending
    // is not counted.
    const struct {
        std::string text;
        int32_t code;
        const char *message;
    } cases[] = {
        {"m()\n", -14584,
         "The definition in line 1 of the communication support module "
         "configuration has no library and names no built-in module."},
        {"\n\nm(\"\")\n", -14584, nullptr},
        {"m(\"a\" \"b\")", -14581,
         "Syntax error in line 1 of the communication support module "
         "configuration."},
        {"m(\"a\", \"b\", \"c\", \"d\")", -14581, nullptr},
        {"m(a)", -14581, nullptr},
        {"m(\"a\")\nn m $", -14581,
         "Syntax error in line 2 of the communication support module "
         "configuration."},
        {"m(\"open", -14581, nullptr},
        {"(\"a\")", -14581, nullptr},
        {"m(\"a\")\nM(\"b\")", -14582, nullptr},
        {"m(\"a\") x", -14582, nullptr},
        {"m(\"a\")\ns m (", -14582, nullptr},
        {"m", -14583, nullptr},
        {"m # no members", -14583, nullptr},
        {"s none", -14585, "Error 6 in line 1 of the communication support module configuration."},
        // The longest line is 1024 bytes; a longer one is not read as two.
        {"#" + std::string(1023, 'c') + "\r\nm(\"" + std::string(1019, 'l') + "\")\n", 0, nullptr},
        {"m(\"a\")\n#" + std::string(1024, 'c') + "\nm(\"b\")\n", -14581,
         "Syntax error in line 2 of the communication support module configuration."},
        {"m(\"" + std::string(5000, 'l') + "\")", -14581, nullptr},
    };
    for (const auto &one : cases) {
        csm_list *list = read_config(one.text);
        EXPECT_EQ(error.code, one.code) << one.text.substr(0, 40);
        EXPECT_EQ(list == nullptr, one.code != 0);
        if (one.message) {
            EXPECT_STREQ(error.text, one.message);
        }
        // Refused cases pass a null list here, so csm_config_free has to accept one.
        csm_config_free(list, &error);
    }

    csm_list *list = nullptr;
    const std::string missing = path("missing.cfg");
    EXPECT_EQ(csm_read_config(&list, missing.c_str(), &error), -1);
    EXPECT_EQ(error.code, -14574);
    EXPECT_EQ(error.text,
              "Cannot open the communication support module configuration file '" + missing + "'.");
}

TEST_F(CsmConfig, ValidationCatchesWhatTheParserCannotBuild)
{
    csm_list *list = read_config("m(\"lib\")\ns m\n");
    ASSERT_NE(list, nullptr);
    csm_config_entry *module = entry_at(list, 0), *stack = entry_at(list, 1);
    EXPECT_EQ(csm_validate_config(list, &error), 0);

    // A stack's name can't refer to itself in the file, so the cycle is made by adding the entry
    // to its own member list.
    csm_list_append(stack->stacked, stack);
    EXPECT_EQ(csm_validate_config(list, &error), -1);
    EXPECT_EQ(error.code, -14587);
    EXPECT_STREQ(error.text, "The communication support module stack 's' contains itself.");
    // Takes the stack out of itself again so that the next checks meet only their own fault. The
    // empty destroy matters: the entry still belongs to the main list, and the default would free
    // it.
    csm_list_remove(
        stack->stacked, [](void *object, const void *key) { return object == key ? 0 : 1; }, stack,
        false, [](void *) {});

    csm_free(module->library);
    module->library = nullptr;
    EXPECT_EQ(csm_validate_config(list, &error), -1);
    EXPECT_EQ(error.code, -14588);
    // The library is still null here, yet the code changes to -14586, which shows that the name is
    // checked before the library.
    module->name[0] = '\0';
    EXPECT_EQ(csm_validate_config(list, &error), -1);
    EXPECT_EQ(error.code, -14586);
    csm_config_free(list, &error);
}

TEST_F(CsmConfig, TokensKeepTheirLimits)
{
    // The 40-letter name is cut to 31 characters and the 1100-letter string to 1023. The excess is
    // skipped, not returned as another token, so the comma comes next.
    const std::string line = std::string(40, 'n') + " \"" + std::string(1100, 's') + "\" ,()@";
    const char *cursor = line.c_str();
    csm_token token;
    csm_next_token(&cursor, &token);
    EXPECT_EQ(token.kind, CSM_TOKEN_NAME);
    EXPECT_EQ(std::strlen(token.text), 31u);
    csm_next_token(&cursor, &token);
    EXPECT_EQ(token.kind, CSM_TOKEN_STRING);
    EXPECT_EQ(std::strlen(token.text), 1023u);
    for (const csm_token_kind kind :
         {CSM_TOKEN_COMMA, CSM_TOKEN_OPEN, CSM_TOKEN_CLOSE, CSM_TOKEN_BAD, CSM_TOKEN_END}) {
        csm_next_token(&cursor, &token);
        EXPECT_EQ(token.kind, kind);
    }
}

} // namespace
