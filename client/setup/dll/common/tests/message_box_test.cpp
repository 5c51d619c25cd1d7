// The message box behind the hook, with the system's box diverted.
#include "client/setup/dll/common/c_src/messages/message_box.h"

#include "testsupport/import_hook.h"

#include <gtest/gtest.h>

namespace
{

TEST(MessageHook, MapsTypesToStylesAndButtonsToAnswers)
{
    const struct {
        int type;
        UINT style;
        int button;
        int answer;
    } cases[] = {
        {0, MB_OK, -1, 0},
        {1, MB_ICONINFORMATION | MB_OK, IDOK, 1},
        {2, MB_ICONWARNING | MB_OK, IDOK, 1},
        {3, MB_ICONWARNING | MB_YESNO, IDYES, 1},
        {4, MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, 3},
        {5, MB_ICONINFORMATION | MB_OK, IDOK, 1},
        {6, MB_ICONWARNING | MB_OKCANCEL, IDCANCEL, 2},
        {7, MB_ICONQUESTION | MB_YESNOCANCEL, IDNO, 5},
        {8, MB_OK, IDABORT, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        const test::ImportHook<MessageBoxA> user(nullptr, "MessageBoxA",
                                                 [&](HWND, LPCSTR, LPCSTR, UINT style) {
                                                     EXPECT_EQ(style, MB_TASKMODAL | c.style);
                                                     return c.button;
                                                 });
        EXPECT_EQ(message_hook(c.type, "", "", [](int answer) { return answer + 10; }),
                  c.answer + 10);
        EXPECT_EQ(message_last_answer, c.answer);
        EXPECT_EQ(message_hook(c.type, "", "", nullptr), c.answer);
    }
}

} // namespace
