#include "asf/csm/tests/csm_fixture.h"

#include <cstring>
#include <thread>
#include <vector>

namespace
{

// A configuration whose module `csmtest` is the test module with these behaviours.
std::string csmtest_config(const std::string &behaviours, const std::string &options = "token=abc")
{
    return "csmtest(\"" CSMTEST_MODULE "\", \"" + behaviours + "\", \"" + options + "\")\n";
}

class CsmRuntime : public CsmTest
{
protected:
    ~CsmRuntime() override
    {
        for (csm_context **context : {&client, &server})
            if (*context)
                csm_abort(context, "test over\n", &error);
        csm_config_free(config, &error);
    }

    // Runs both begin steps, the server's on a thread of its own.
    void begin(const std::string &client_config, const std::string &server_config,
               const char *client_spec = "csmtest")
    {
        config = read_config(client_config);
        server_list = read_config(server_config);
        ASSERT_NE(config, nullptr) << error.text;
        ASSERT_NE(server_list, nullptr) << error.text;
        std::snprintf(client_user.name, sizeof client_user.name, "fred");
        const csm_callbacks server_callbacks = pair.server.callbacks();
        std::thread server_side([&] {
            server_result =
                csm_server_begin(&server_callbacks, server_list, &server, &server_connection,
                                 "csmtest", &server_flags, &server_error);
        });
        const csm_callbacks client_callbacks = pair.client.callbacks();
        client_result = csm_client_begin(&client_callbacks, config, &client, &client_connection,
                                         client_spec, 1, &client_flags, &client_error);
        server_side.join();
    }

    void TearDown() override
    {
        for (csm_context **context : {&client, &server})
            if (*context)
                csm_abort(context, "test over\n", &error);
        csm_config_free(server_list, &error);
        server_list = nullptr;
    }

    // Encodes on the client and writes what comes out, as the caller would.
    int send(const std::string &text, int32_t *kind = nullptr)
    {
        csm_buffer *buffer = test_buffer(text);
        csm_buffer *output = nullptr;
        const int result = csm_encode(client, buffer, &output, &error);
        if (result == 0 && output) {
            pair.up.put(bytes_of(output));
            EXPECT_EQ(csm_take_output(client, output, CSM_ENCODE, &error), 0);
        }
        if (kind)
            *kind = error.kind;
        free_test_buffer(buffer);
        return result;
    }

    // Decodes on the server from what the wire holds.
    std::string receive()
    {
        csm_buffer *output = nullptr;
        if (csm_decode(server, nullptr, &output, &error) != 0)
            return "error " + std::to_string(error.code);
        const std::string text = bytes_of(output);
        EXPECT_EQ(csm_take_output(server, output, CSM_DECODE, &error), 0);
        return text;
    }

    connection_pair pair;
    csm_list *config = nullptr, *server_list = nullptr;
    csm_user client_user{}, server_user{};
    csm_connection client_connection{&client_user, nullptr, nullptr, nullptr,
                                     nullptr,      nullptr, nullptr, nullptr};
    csm_connection server_connection{&server_user, nullptr, nullptr, "info",
                                     nullptr,      nullptr, nullptr, nullptr};
    csm_context *client = nullptr, *server = nullptr;
    int client_result = 0, server_result = 0;
    uint32_t client_flags = 0, server_flags = 0;
    csm_error client_error{}, server_error{};
};

TEST_F(CsmRuntime, GreetsChecksTheTokenAndCarriesDataScrambled)
{
    begin(csmtest_config(""), csmtest_config(""));
    ASSERT_EQ(client_result, 0) << client_error.text;
    ASSERT_EQ(server_result, 0) << server_error.text;
    EXPECT_STREQ(server_user.name, "fred");
    EXPECT_EQ(server_user.checked, 1);
    EXPECT_EQ(client_flags, 0x10003u); // 0x20000 is not among csm_init's flags
    EXPECT_EQ(client_error.kind, CSM_CLASS_DONE);

    int32_t kind = -1;
    EXPECT_EQ(send("a secret message", &kind), 0);
    EXPECT_EQ(kind, CSM_CLASS_DONE);
    EXPECT_EQ(send("and another"), 0);
    EXPECT_EQ(receive(), "a secret message");
    EXPECT_EQ(receive(), "and another");
    for (const char *clear : {"secret", "another", "fred", "abc"})
        EXPECT_EQ(pair.up.bytes.find(clear), std::string::npos) << clear;
    EXPECT_EQ(pair.server.outstanding, 0);

    // The client ends; the server's next decode learns that the peer has ended.
    EXPECT_EQ(csm_end(&client, &error), 0) << error.text;
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(receive(), "error -14507");
    EXPECT_EQ(csm_abort(&server, "done\n", &error), 0);
}

TEST_F(CsmRuntime, TheServerMarksTheUserOnlyForItsOwnToken)
{
    begin(csmtest_config("", "token=abc"), csmtest_config("", "token=xyz"));
    ASSERT_EQ(server_result, 0) << server_error.text;
    EXPECT_EQ(client_result, 0);
    EXPECT_STREQ(server_user.name, "fred");
    EXPECT_EQ(server_user.checked, 0);
}

TEST_F(CsmRuntime, TheConnectionsOptionsReplaceTheDefaults)
{
    begin(csmtest_config("", "token=wrong"), csmtest_config("noquery"), "csmtest, \"token=abc\"");
    ASSERT_EQ(server_result, 0) << server_error.text;
    EXPECT_EQ(server_user.checked, 1);
    EXPECT_EQ(server_flags, 3u); // without a flag query: both directions
}

TEST_F(CsmRuntime, ASplitFrameComesOutInTwoPiecesAndIsReadOncePerStep)
{
    begin(csmtest_config("split"), csmtest_config(""));
    ASSERT_EQ(client_result, 0) << client_error.text;
    const int reads_before = pair.server.reads;
    int32_t kind = -1;
    EXPECT_EQ(send("abcdefgh", &kind), 0);
    EXPECT_EQ(kind, CSM_CLASS_MORE_OUTPUT);
    EXPECT_EQ(send("not taken", &kind), 0); // the second piece of the first buffer
    EXPECT_EQ(kind, CSM_CLASS_DONE);
    EXPECT_EQ(pair.up.chunks.size(), 2u);
    EXPECT_EQ(receive(), "abcdefgh");
    EXPECT_EQ(pair.server.reads - reads_before, 2);
    EXPECT_TRUE(pair.up.chunks.empty());
}

TEST_F(CsmRuntime, ClosingModulesAndBlockedWrites)
{
    begin(csmtest_config("wouldblock"), csmtest_config("fail=2"));
    ASSERT_EQ(client_result, 0) << client_error.text;
    ASSERT_EQ(server_result, 0) << server_error.text;
    EXPECT_EQ(send("first"), -1);
    EXPECT_EQ(error.code, -14560);
    EXPECT_EQ(send("first"), 0);
    EXPECT_EQ(send("second"), 0);
    EXPECT_EQ(receive(), "first");
    EXPECT_EQ(receive(), "error -14507"); // the second buffer ends the server's module
    EXPECT_EQ(receive(), "error -14507");
}

TEST_F(CsmRuntime, BadModulesAreRefusedAndStayRefused)
{
    const struct {
        std::string config;
        int32_t code;
        csm_load_state state;
    } cases[] = {
        {"csmtest(\"" + path("nowhere.dll") + "\")", -14503, CSM_LOAD_FAILED},
        {"csmtest(\"" CSMNOINIT_MODULE "\")", -14511, CSM_LOAD_FAILED},
        {csmtest_config("version2"), -14504, CSM_LOAD_FAILED},
        {csmtest_config("unheard"), -5000, CSM_LOAD_FAILED},
        {csmtest_config("split"), 0, CSM_LOADED},
    };
    const csm_callbacks callbacks = pair.client.callbacks();
    for (const auto &one : cases) {
        csm_list *list = read_config(one.config);
        ASSERT_NE(list, nullptr) << error.text;
        csm_config_entry *entry = static_cast<csm_config_entry *>(list->first->object);
        for (int connection = 0; connection < 2; ++connection) {
            csm_context *context = nullptr;
            error = {};
            const int result = csm_context_create(&context, list, &callbacks, "CSMTEST", 1, &error);
            EXPECT_EQ(result, one.code ? -1 : 0);
            // A failed load is not tried again: the next connection is refused at once.
            EXPECT_EQ(error.code, connection == 0 || one.code == 0 ? one.code : -14503)
                << one.config;
            EXPECT_EQ(entry->load_state, one.state);
            if (one.code == -5000 && connection == 0) {
                EXPECT_EQ(error.third, -123);
                EXPECT_STREQ(error.text, "csmtest: unknown behaviour");
            }
            if (one.code == -14504 && connection == 0) {
                EXPECT_STREQ(error.text, "Version 2 of the operations table of communication "
                                         "support module 'csmtest' is not supported.");
            }
            csm_context_free(context);
        }
        csm_config_free(list, &error);
    }

    csm_init_fn init;
    void *library;
    EXPECT_EQ(csm_load_module(nullptr, &init, &library, &error), -1);
    EXPECT_EQ(error.code, -14512);
    csm_config_entry entry{};
    std::snprintf(entry.name, sizeof entry.name, "anything");
    EXPECT_EQ(csm_find_builtin(&entry), -1); // the table is empty
}

TEST_F(CsmRuntime, ContextsNeedAConfigurationAndAValidSpecification)
{
    csm_list *list = read_config(csmtest_config("") + "pair csmtest csmtest\nsolo csmtest\n");
    ASSERT_NE(list, nullptr) << error.text;
    const csm_callbacks callbacks = pair.client.callbacks();
    const struct {
        csm_list *config;
        const csm_callbacks *callbacks;
        const char *spec;
        int32_t client;
        int32_t code;
    } cases[] = {
        {nullptr, &callbacks, "csmtest", 1, -14571},
        {list, &callbacks, nullptr, 0, -14572},
        {list, nullptr, "csmtest", 1, -14572},
        {list, &callbacks, "  ", 1, -14551},
        {list, &callbacks, "(", 1, -14501},
        {list, &callbacks, "nosuch", 1, -14502},
        {list, &callbacks, "csmtest \"token=abc\"", 1, -14575},
        {list, &callbacks, "csmtest, token", 1, -14575},
        {list, &callbacks, "csmtest, \"token=abc\" more", 1, -14575},
        {list, &callbacks, "pair", 1, -14500}, // one module a connection
        {list, &callbacks, "solo", 1, 0},
        {list, &callbacks, "csmtest, \"token=abc\"", 1, 0},
        {list, &callbacks, "Csmtest", 0, 0},
    };
    void *value = nullptr;
    for (const auto &one : cases) {
        csm_context *context = nullptr;
        error = {};
        EXPECT_EQ(
            csm_context_create(&context, one.config, one.callbacks, one.spec, one.client, &error),
            one.code ? -1 : 0);
        EXPECT_EQ(error.code, one.code) << (one.spec ? one.spec : "(null)");
        if (one.code == -14502) {
            EXPECT_STREQ(error.text, "Communication support module 'nosuch' is not configured.");
        }
        if (context) {
            const csm_module *module =
                static_cast<csm_module *>(context->modules->first->next->object);
            EXPECT_EQ(csm_list_count(context->modules), 3);
            EXPECT_STREQ(module->options, "token=abc");
            // A loaded entry is reused.
            if (value) {
                EXPECT_EQ(module->entry->value, value);
            }
            value = module->entry->value;
        }
        csm_context_free(context);
    }
    csm_config_free(list, &error);
}

// A module in the test program whose steps report what the test has queued.
struct script {
    std::vector<int32_t> results;    // taken from the front, one a step
    std::vector<std::string> inputs; // "(none)" for a step without input
    csm_buffer produced{const_cast<char *>("out"), 3};
} scripted;

int CSM_CALL scripted_step(void *, const csm_buffer *input, csm_buffer **output, csm_error *error)
{
    scripted.inputs.push_back(bytes_of(input));
    error->kind = scripted.results.empty() ? CSM_STEP_DONE : scripted.results.front();
    if (!scripted.results.empty())
        scripted.results.erase(scripted.results.begin());
    if (error->kind != CSM_STEP_INPUT && error->kind != CSM_STEP_PARTIAL)
        *output = &scripted.produced;
    return 0;
}

int CSM_CALL scripted_begin(void **state, void *, const csm_connection *, const csm_buffer *input,
                            csm_buffer **output, int32_t, const char *, csm_error *error)
{
    *state = &scripted;
    return scripted_step(nullptr, input, output, error);
}

int CSM_CALL scripted_init(void **value, const csm_services *, csm_ops *ops, const char *,
                           uint32_t *, csm_error *)
{
    *value = &scripted;
    *ops = {1,       nullptr, nullptr, scripted_begin, scripted_begin, scripted_step, scripted_step,
            nullptr, nullptr, nullptr};
    return 0;
}

class CsmScripted : public CsmRuntime
{
protected:
    // The client's begin with these results of its begin steps; the wire carries nothing back.
    int begin_scripted(std::vector<int32_t> results)
    {
        config = read_config("scripted(\"none\")\n");
        EXPECT_NE(config, nullptr);
        static_cast<csm_config_entry *>(config->first->object)->init = scripted_init;
        scripted = {};
        scripted.results = std::move(results);
        const csm_callbacks callbacks = pair.client.callbacks();
        uint32_t flags;
        return csm_client_begin(&callbacks, config, &client, &client_connection, "scripted", 1,
                                &flags, &error);
    }
};

TEST_F(CsmScripted, ResultTwoOnEncodeMeansMoreOutputFromTheSameBuffer)
{
    ASSERT_EQ(begin_scripted({CSM_STEP_DONE}), 0) << error.text;
    scripted.results = {CSM_STEP_AGAIN, CSM_STEP_DONE};
    csm_buffer *first = test_buffer("first"), *second = test_buffer("second");
    csm_buffer *output;
    ASSERT_EQ(csm_encode(client, first, &output, &error), 0);
    EXPECT_EQ(error.kind, CSM_CLASS_MORE_OUTPUT);
    EXPECT_EQ(output, &scripted.produced);
    ASSERT_EQ(csm_encode(client, second, &output, &error), 0);
    EXPECT_EQ(error.kind, CSM_CLASS_DONE);
    EXPECT_EQ(scripted.inputs, (std::vector<std::string>{"(none)", "first", "(none)"}));
    // The output that was not taken went back; now there is none to take.
    EXPECT_EQ(csm_take_output(client, output, CSM_ENCODE, &error), 0);
    EXPECT_EQ(csm_take_output(client, output, CSM_ENCODE, &error), -1);
    EXPECT_EQ(error.code, -14577);
    EXPECT_EQ(csm_take_output(client, output, 2, &error), -1);
    EXPECT_EQ(error.code, -14579);
    free_test_buffer(first);
    free_test_buffer(second);
}

TEST_F(CsmScripted, ADecodeThatWantsInputReadsOncePerStep)
{
    ASSERT_EQ(begin_scripted({CSM_STEP_DONE}), 0) << error.text;
    scripted.results = {CSM_STEP_INPUT, CSM_STEP_PARTIAL, CSM_STEP_DONE};
    pair.down.put("two");
    pair.down.put("three");
    csm_buffer *output;
    ASSERT_EQ(csm_decode(client, test_buffer("one"), &output, &error), 0) << error.text;
    EXPECT_EQ(error.kind, CSM_CLASS_DONE);
    EXPECT_EQ(output, &scripted.produced);
    EXPECT_EQ(pair.client.reads, 2);
    EXPECT_EQ(pair.client.outstanding, -1); // the buffer given to decode went back too
    EXPECT_EQ(scripted.inputs, (std::vector<std::string>{"(none)", "one", "two", "three"}));
    // An encode to an empty stack of input needs more
    scripted.results = {CSM_STEP_INPUT};
    csm_buffer *data = test_buffer("x");
    ASSERT_EQ(csm_encode(client, data, &output, &error), 0);
    EXPECT_EQ(error.kind, CSM_CLASS_NEED_INPUT);
    EXPECT_EQ(output, nullptr);
    free_test_buffer(data);
}

TEST_F(CsmScripted, BeginStepsThatCannotGoOn)
{
    // A client's module that wants input before it has sent anything
    EXPECT_EQ(begin_scripted({CSM_STEP_INPUT}), -1);
    EXPECT_EQ(error.code, -14513);
    EXPECT_EQ(client, nullptr);
    csm_config_free(config, &error);
    config = nullptr;

    EXPECT_EQ(begin_scripted({7}), -1);
    EXPECT_EQ(error.code, -14506);
    EXPECT_STREQ(error.text, "Communication support module 'scripted' reported the unknown step "
                             "result 7.");
    csm_config_free(config, &error);
    config = nullptr;

    // Data expected before the first read: the class is 1, and the first decode does not read.
    ASSERT_EQ(begin_scripted({CSM_STEP_AGAIN}), 0);
    EXPECT_EQ(error.kind, CSM_CLASS_MORE_OUTPUT);
    csm_buffer *output;
    ASSERT_EQ(csm_decode(client, nullptr, &output, &error), 0) << error.text;
    EXPECT_EQ(output, &scripted.produced);
    EXPECT_EQ(pair.client.reads, 0);

    EXPECT_EQ(csm_encode(nullptr, nullptr, &output, &error), -1);
    EXPECT_EQ(error.code, -14576);
}

} // namespace
