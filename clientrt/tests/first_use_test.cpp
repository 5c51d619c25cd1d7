// The process's first use of the runtime, with a hook and a client locale set-up of this program's
// own in place of the real ones.
#include "clientrt/tests/product_tree.h"
#include "common/program_hooks.h"
#include "oslib/tls_block.h"

static int hook_calls;
static client_context *context_in_hook;
static int32_t locale_result;

void hook_noop()
{
    hook_calls++;
    context_in_hook = client_ctx_get();
}

int32_t locale_env_ensure_init()
{
    return locale_result;
}

using FirstUse = ProductTree;

// The context is created once, so this has to stay the first test that looks a setting up.
TEST_F(FirstUse, AFailedSetUpLeavesOnlyTheProcessEnvironmentUntilTheNextLookup)
{
    locale_result = ERR_LOCALE_LOAD;
    in_new_thread([] {
        EXPECT_EQ(env_get("DBPATH"), nullptr);
        EXPECT_EQ(tls_block.env_status, ENV_UNKNOWN_NAME);
        EXPECT_STREQ(env_get("DBPATH"), ".");
    });
    in_new_thread([] { EXPECT_STREQ(env_get("DBPATH"), "."); });
    EXPECT_EQ(hook_calls, 1);
    ASSERT_NE(context_in_hook, nullptr);
    EXPECT_EQ(client_ctx_get(), context_in_hook);
}

TEST_F(FirstUse, AFailedSetUpAnswersEveryMessageWithItsOwnText)
{
    in_new_thread([] {
        char text[15] = "untouched";
        locale_result = -1211;
        EXPECT_EQ(msg_lookup(1, text, sizeof text, nullptr), -1211);
        EXPECT_STREQ(text, "untouched");

        locale_result = -23101;
        EXPECT_EQ(msg_lookup(1, text, sizeof text, nullptr), -23101);
        EXPECT_STREQ(text, "Unable to load");
        EXPECT_STREQ(msg_get_text(1), "Message 1 not found.\n");
    });
}
