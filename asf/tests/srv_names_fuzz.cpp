// Fuzzes what a caller names: the split into server and database keeps to the fields' sizes, and a
// literal address gives one entry or none, with nothing left allocated.
#include "asf/srv_lookup.h"
#include "asf/tests/srv_fuzz.h"
#include "testsupport/fuzz.h"

#include <cstring>
#include <string>

using srv_fuzz::check;

std::vector<std::string> test::fuzz_seeds()
{
    return {"stores@srv", "//srv/stores", "stores", "db@srv trailing", "//srv",
            "hostA|9088|soctcp|b=100,k=0", "h|s|ipcpip|csm=(m),r=0", std::string(129, 'd')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input has no terminator of its own; c_str() adds one. A zero byte inside the input ends
    // the name early for the library.
    const std::string name(reinterpret_cast<const char *>(data), size);
    // Eight bytes beyond each field act as guards. All is filled with 0x55, so a write past 19 or
    // 129 bytes shows in the loops below unless it happens to write that value.
    char server[19 + 8], database[129 + 8];
    std::memset(server, 0x55, sizeof server);
    std::memset(database, 0x55, sizeof database);
    if (asf_split_db_server(name.c_str(), server, database) == 0)
        check(std::strlen(server) <= ASF_SERVER_NAME_MAX && std::strlen(database) <= ASF_DATABASE_MAX);
    for (size_t i = 19; i < sizeof server; i++)
        check(server[i] == 0x55);
    for (size_t i = 129; i < sizeof database; i++)
        check(database[i] == 0x55);

    // Built before the lookup and destroyed after the list is freed, so a block that is properly
    // returned is not counted as left over.
    srv_fuzz::NoLeftovers memory;
    const asf_lookup_identity identity{ASF_ID_USER, const_cast<char *>("me"), nullptr, {0, 0}};
    asf_call_context context{};
    asf_server_list *list = nullptr;
    const asf_address_value address{ASF_NAME_LITERAL, name.c_str()};
    // Success means exactly one entry; a failure must leave the list null and a negative code in
    // the context.
    if (asf_srv_lookup(&context, 1, &identity, &address, &list) == 0)
        check(list && list->count == 1 && list->entries[0].address.type == 1);
    else
        check(!list && context.code < 0);
    asf_free_server_list(0, list);
    return 0;
}
