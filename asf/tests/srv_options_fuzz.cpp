// Fuzzes the options field: the split never goes past its 32 keys and values, and what parses is
// within the ranges of its keys, with nothing left allocated.
#include "asf/srv_lookup.h"
#include "asf/tests/srv_fuzz.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/fuzz.h"

#include <cstring>
#include <string>

using srv_fuzz::check;

std::vector<std::string> test::fuzz_seeds()
{
    return {"b=100,k=0", "csm=(mod1),m=1", "c=1 s=2\tr=0 # b=0", "g=grp,e=end,i=2147483647",
            "csm=(a(b,c)),csm=x", "b=32768,m=257,x=(1,2)"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    {
        // A copy, because the split takes a writable text and the unchanged input is needed again
        // for the parse.
        std::string field = input;
        // One place more than the split may use; it stays null unless the split writes past its
        // limit.
        char *keys[ASF_MAX_OPTION_TOKENS + 1], *values[ASF_MAX_OPTION_TOKENS + 1];
        keys[ASF_MAX_OPTION_TOKENS] = values[ASF_MAX_OPTION_TOKENS] = nullptr;
        const int count = asf_split_options(ASF_MAX_OPTION_TOKENS, keys, values, field.data());
        check(count <= ASF_MAX_OPTION_TOKENS && !keys[ASF_MAX_OPTION_TOKENS] &&
              !values[ASF_MAX_OPTION_TOKENS]);
        // With too many tokens count is -1 and the loop doesn't run. Otherwise each value has at
        // least one character: "b=" must never come back as a pair.
        for (int i = 0; i < count; i++)
            check(values[i][0] != '\0');
    }
    srv_fuzz::NoLeftovers memory;
    asf_host_node node = test::host_node("n", "mw", "soctcp", "h", "s");
    // Copies at most one byte less than the field holds, so its last byte remains as host_node()
    // left it and a long input can't overwrite the terminator.
    std::memcpy(node.options, input.data(), std::min(input.size(), sizeof node.options - 1));
    asf_server_options options;
    // A refused field leaves nothing for the caller to free; a module name read before the error
    // must already be released.
    if (asf_parse_options(&node, &options) != 0)
        return 0;
    // 0 stands for a size that was not given or doesn't apply. Smaller requests are raised, so
    // b=100 gives 140, and nothing between 1 and 139 may appear.
    check(options.buffer_size == 0 || (options.buffer_size >= 140 && options.buffer_size <= 32768));
    check(options.security <= 3 && options.random_start <= 1 && options.identifier >= 0);
    check(!options.csm || options.multiplex == 0);
    check(std::memchr(options.group, 0, sizeof options.group) &&
          std::memchr(options.end_group, 0, sizeof options.end_group));
    asf_free(0, options.csm);
    return 0;
}
