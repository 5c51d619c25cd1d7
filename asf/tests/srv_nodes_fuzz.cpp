// Fuzzes what the lookup takes from outside: the host node that the program's hook returns (the
// first 704 bytes, taken as they are, terminators or not) and the registry's member records of a
// group (the rest, in 96-byte records). Every lookup ends with a list or an error, never a write
// outside a fixed field or the list, and with nothing left allocated.
#include "asf/srv_lookup.h"
#include "asf/tests/srv_fuzz.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/environment.h"
#include "testsupport/fuzz.h"

#include <cstring>
#include <string>

using srv_fuzz::check;

namespace
{

// The replaced hook and reader are plain functions that get no fuzz data as arguments, so the
// current input reaches them through these globals.
std::string hook_input, member_input;

// Answers every name with the same bytes and always reports success. A short input overwrites only
// the start of the node and leaves the rest as the lookup prepared it.
int raw_hook(void *, const char *, void *node)
{
    std::memcpy(node, hook_input.data(), std::min(hook_input.size(), sizeof(asf_host_node)));
    return 0;
}

int32_t raw_members(const char *, std::string &records)
{
    records = member_input;
    return 0;
}

std::string node_bytes(const asf_host_node &node)
{
    return std::string(reinterpret_cast<const char *>(&node), sizeof node);
}

// Lays the fields out at 0, 19, 38, 57 and 76. strcpy checks no length, so each text must leave
// room for its terminator before the next offset; the options have the 20 bytes from 76 to 96.
std::string member(const char *name, const char *host, const char *type, const char *options)
{
    char record[ASF_MEMBER_RECORD_SIZE] = {};
    std::strcpy(record, name);
    std::strcpy(record + 19, host);
    std::strcpy(record + 38, "svc");
    std::strcpy(record + 57, type);
    std::strcpy(record + 76, options);
    return std::string(record, sizeof record);
}

} // namespace

std::vector<std::string> test::fuzz_seeds()
{
    // Besides "mwsoctcp" there are types with three letters before the protocol and with no kind
    // at all, to start the fuzzer at the odd splits.
    const std::string members = member("m1", "h1", "mwsoctcp", "k=0") +
                                member("m2", "h2", "xyzsoctcp", "") +
                                member("m3", "h3", "ipcpip", "b=4096");
    // A group's records must follow a complete node, because the input is divided at the size of
    // the node.
    return {
        node_bytes(test::host_node("srv", "mw", "soctcp", "host", "svc", "b=100")),
        node_bytes(test::host_node("srv", "xy", "soctcp", std::string(250, 'h'), "svc")),
        node_bytes(test::host_node("srv", "mw", "ipcpip", "host", "eng")),
        node_bytes(test::group_node("grp", "c=1")) + members,
        node_bytes(test::group_node("grp")) + members + members + members,
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    hook_input = input.substr(0, sizeof(asf_host_node));
    member_input = input.size() > sizeof(asf_host_node) ? input.substr(sizeof(asf_host_node)) : "";
    // Both pointers are global, so they are put back at the end of the run, after the lists have
    // been freed.
    const asf_lookup_hook saved_hook = asf_server_lookup;
    const asf_group_reader saved_reader = asf_read_group_members;
    asf_server_lookup = raw_hook;
    asf_read_group_members = raw_members;
    {
        const test::ScopedEnv server("DELVANTASERVER", "srv");
        const test::ScopedEnv dbpath("DBPATH", "//other/dir:local");
        const asf_lookup_identity identity{ASF_ID_USER, const_cast<char *>("me"), nullptr, {0, 0}};
        // The first two names state their server. "db" takes it from DELVANTASERVER and also walks
        // DBPATH, with one element that names a server and one plain directory.
        for (const char *name : {"db@srv", "//srv/db", "db"}) {
            srv_fuzz::NoLeftovers memory;
            asf_call_context context{};
            asf_server_list *list = nullptr;
            const asf_address_value address{ASF_NAME_DATABASE, name};
            if (asf_srv_lookup(&context, 0, &identity, &address, &list) == 0) {
                // Unlike a literal address, a successful lookup here may give any number of
                // entries from 0 up to the limit of the list.
                check(list && list->count >= 0 && list->count <= ASF_MAX_SERVERS);
                for (int i = 0; i < list->count; i++)
                    check(std::strlen(list->entries[i].server_name) <= ASF_SERVER_NAME_MAX &&
                          std::memchr(list->entries[i].protocol, 0, 8));
            } else {
                // A failure never hands out a partly filled list, so the free below then gets
                // null.
                check(!list && context.code < 0);
            }
            asf_free_server_list(0, list);
        }
    }
    asf_server_lookup = saved_hook;
    asf_read_group_members = saved_reader;
    return 0;
}
