// The dialog sequence through the exports of varnock.dll, with custom actions in stand-in
// libraries.
#include "client/setup/dll/tests/engine.h"

namespace
{

constexpr char action_library[] = "stand_in_action.dll";
constexpr char other_library[] = "stand_in_old_runtime.dll"; // exports no custom action

class Dialogs : public Engine
{
protected:
    int add(const char *name, const char *phase, const char *tag = "", int type = dialog_plain,
            const std::string &library = "")
    {
        return DLLAddDialog(type, name, phase, "true", library.c_str(), "", "", tag);
    }

    // The result and the type, then the four texts.
    Texts fields(const DialogEntry *entry)
    {
        int type = -1;
        char name[300] = "?", library[300] = "?", first[300] = "?", second[300] = "?";
        const int result = DLLGetDialogName(entry, &type, name, library, first, second);
        return {std::to_string(result), std::to_string(type), name, library, first, second};
    }

    // The names of a whole walk, run together.
    std::string forward(int phase, const char *tags)
    {
        std::string names;
        for (DialogEntry *entry = nullptr; (entry = DLLNextDialog(entry, phase, tags));)
            names += fields(entry)[2];
        return names;
    }

    std::string backward(int type, int phase, const char *tags)
    {
        std::string names;
        for (DialogEntry *entry = nullptr; (entry = DLLPrevDialog(type, entry, phase, tags));)
            names += fields(entry)[2];
        return names;
    }

    void add_sequence()
    {
        add("a", "init", "docs");
        add("b", "before_copy", "core");
        add("c", "before_copy", "docs");
        add("d", "Init");
        add("e", "before_copy", "tools", dialog_custom_callback, action_library);
        add("f", "before_copy");
        add("g", "after_copy", "core");
        add("h", "exit", "docs");
        add("i", "init", "", 7, "never loaded");
    }

    ~Dialogs() { DLLRemoveDialogs(); }
};

TEST_F(Dialogs, AreWalkedByPhaseTagsAndType)
{
    EXPECT_EQ(forward(phase_init, ""), "");
    add_sequence();

    EXPECT_EQ(forward(phase_init, ""), "ai");
    EXPECT_EQ(forward(phase_exit, nullptr), "h");
    EXPECT_EQ(forward(phase_before_copy, "|docs|core|"), "bc");
    EXPECT_EQ(forward(phase_before_copy, "|hardcore|doc|"), "");
    EXPECT_EQ(forward(phase_before_copy, "core"), "");
    EXPECT_EQ(forward(phase_before_copy, "$TAGS$"), "f") << "nothing is selected";
    EXPECT_EQ(forward(phase_after_copy, "|core|"), "g");

    EXPECT_EQ(backward(0, phase_init, ""), "ia");
    EXPECT_EQ(backward(0, phase_before_copy, "|core|tools|"), "eb");
    EXPECT_EQ(backward(dialog_custom_callback, phase_before_copy, "|core|tools|"), "e");
}

TEST_F(Dialogs, TheTagsPlaceholderStandsForTheSelectedComponents)
{
    const auto read_components = BIND_EXPORT(varnock.get(), DLLReadComponentFile);
    const auto close_components = BIND_EXPORT(varnock.get(), DLLCloseComponentFile);
    add_sequence();
    test::write_file(temp / "components.txt", "type=com,name=core\ntype=com,name=tools\n");
    ASSERT_EQ(read_components((temp / "components.txt").c_str()), 1);
    EXPECT_EQ(forward(phase_before_copy, "$TAGS$"), "be");
    EXPECT_EQ(backward(0, phase_before_copy, "$TAGS$"), "eb");

    const auto first = BIND_EXPORT(varnock.get(), DLLFirstComponent);
    const auto next = BIND_EXPORT(varnock.get(), DLLGetNextComponent);
    const auto select = BIND_EXPORT(varnock.get(), DLLSetComponentSelected);
    first();
    next();
    select(next(), 0); // tools
    EXPECT_EQ(forward(phase_before_copy, "$TAGS$"), "b");
    close_components();
    EXPECT_EQ(forward(phase_before_copy, "$TAGS$"), "f");
}

TEST_F(Dialogs, DisabledOnesStayInTheWalk)
{
    EXPECT_EQ(DLLEnableDialog("a"), 0);
    add_sequence();
    EXPECT_EQ(DLLDisableDialog("a"), 1);
    EXPECT_EQ(DLLDisableDialog("A"), 0);
    EXPECT_EQ(DLLEnableDialog("i"), 1);
    EXPECT_EQ(forward(phase_init, ""), "ai");
}

TEST_F(Dialogs, HandBackTheirFieldsCutToSize)
{
    const auto text = [](size_t length, char c) { return std::string(length, c); };
    DLLAddDialog(9, text(200, 'n').c_str(), "after_copy", "false", text(200, 'l').c_str(),
                 text(200, '1').c_str(), text(200, '2').c_str(), text(200, 't').c_str());

    const std::string tags = "|" + text(63, 't') + "|";
    EXPECT_EQ(fields(DLLNextDialog(nullptr, phase_after_copy, tags.c_str())),
              (Texts{"1", "9", text(63, 'n'), text(127, 'l'), text(29, '1'), text(65, '2')}));
    EXPECT_EQ(fields(nullptr), (Texts{"0", "0", "", "", "", ""}));
}

TEST_F(Dialogs, CallTheFunctionOfTheirTypeAndKeepItsLibraryUntilRemoved)
{
    EXPECT_EQ(add("-7", "init", "", dialog_custom_callback, action_library), 1);
    EXPECT_EQ(add("5", "exit", "", dialog_custom_dialog, action_library), 1);
    const DialogEntry *callback = DLLNextDialog(nullptr, phase_init, "");
    const DialogEntry *dialog = DLLNextDialog(nullptr, phase_exit, "");

    EXPECT_EQ(DLLCallFunction(callback), -7);
    EXPECT_EQ(DLLCallDialog(dialog, 1, 2, 3, 4), 51234);
    EXPECT_EQ(DLLCallFunction(dialog), -2);
    EXPECT_EQ(DLLCallDialog(callback, 1, 2, 3, 4), -2);
    EXPECT_EQ(DLLCallFunction(nullptr), -2);
    EXPECT_EQ(DLLCallDialog(nullptr, 1, 2, 3, 4), -2);

    EXPECT_EQ(DLLRemoveDialogs(), 1);
    EXPECT_EQ(GetModuleHandleA(action_library), nullptr);
    EXPECT_EQ(forward(phase_init, ""), "");
}

TEST_F(Dialogs, AnActionThatCannotBeBoundIsReportedAndLeftOut)
{
    read_strings("SETUP_STR_DLL_TITLE=##Setup##\n"
                 "SETUP_STR_NOCUSTOMLOAD=##No library %s##\n"
                 "SETUP_STR_NOCUSTOMDLG=##No dialog in %s##\n"
                 "SETUP_STR_NOCUSTOMCALLBACK=##No callback in %s##\n");

    EXPECT_EQ(add("a", "init", "", dialog_custom_callback, "absent.dll"), 0);
    EXPECT_EQ(add("b", "init", "", dialog_custom_dialog, other_library), 0);
    EXPECT_EQ(add("c", "init", "", dialog_custom_callback, other_library), 0);
    EXPECT_EQ(take_boxes(),
              (Texts{"Setup: No library absent.dll", "Setup: No dialog in stand_in_old_runtime.dll",
                     "Setup: No callback in stand_in_old_runtime.dll"}));
    EXPECT_EQ(forward(phase_init, ""), "");
    EXPECT_EQ(GetModuleHandleA(other_library), nullptr);
}

TEST_F(Dialogs, ALibraryPathThatIsTooLongIsNotCutToOneThatLoads)
{
    std::string longest = temp / "";
    longest += std::string(123 - longest.size(), 'x') + ".dll";
    test::write_file(longest, test::read_file(test::built_file(action_library)));

    EXPECT_EQ(add("a", "init", "", dialog_custom_callback, longest + "2"), 0);
    EXPECT_EQ(take_boxes(), Texts{"SETUP_STR_DLL_TITLE: SETUP_STR_NOCUSTOMLOAD"});
    EXPECT_EQ(add("b", "init", "", dialog_custom_callback, longest), 1);
    EXPECT_EQ(forward(phase_init, ""), "b");
}

} // namespace
