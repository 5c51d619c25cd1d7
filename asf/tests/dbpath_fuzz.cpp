// Fuzzes the DBPATH value: whatever its elements, the search adds at most the list's 101 entries,
// each with its texts, and leaves nothing allocated once the list is freed.
#include "asf/srv_lookup.h"
#include "asf/tests/srv_fuzz.h"
#include "testsupport/asf_host_table.h"
#include "testsupport/environment.h"
#include "testsupport/fuzz.h"

#include <string>

using srv_fuzz::check;

// Sets the input as DBPATH, runs the search with two linked default hosts and a user identity, and
// checks the list it fills. An entry needs a server name and a database, and an address too unless
// it carries an error. The leftovers guard is made before the list and outlives its release, so
// the list's whole life falls within it.
std::vector<std::string> test::fuzz_seeds()
{
    return {"//srv2/dbdir:local", "//nosuch/d", "C:/db:/other", "a::b", "//group1/x:.:/abs/dir/",
            std::string(40, ':'), "//srv2:" + std::string(60, 'x') + ":" + std::string(70, 'y')};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string value(reinterpret_cast<const char *>(data), size);
    // An environment value ends at its first NUL. Without one, find returns npos and substr keeps
    // the whole string.
    value = value.substr(0, value.find('\0'));
    // Built on the first run and kept for later ones, ahead of the leftovers guard, because it is
    // never freed.
    static test::HostTable *table = [] {
        auto *t = new test::HostTable({test::host_node("srv2", "mw", "soctcp", "h2", "s2"),
                                       test::host_node("qx1", "qx", "soctcp", "h3", "s3", "b=200"),
                                       test::group_node("group1")});
        t->fail("broken", -1);
        return t;
    }();
    (void)table;
    const test::ScopedEnv dbpath("DBPATH", value);
    srv_fuzz::NoLeftovers memory;
    const asf_lookup_identity identity{ASF_ID_USER, const_cast<char *>("me"), nullptr, {0, 0}};
    asf_host_node defaults[2] = {test::host_node("d1", "mw", "soctcp", "hd", "sd"),
                                 test::host_node("d2", "xy", "soctcp", "hx", "sx")};
    defaults[0].next = &defaults[1];
    auto *list = static_cast<asf_server_list *>(asf_zalloc(0, sizeof(asf_server_list)));
    check(list != nullptr);
    dbpath_search(nullptr, "stores", defaults, &identity, list);
    // The bounds come first because the loop below indexes the entries by this count.
    check(list->count >= 0 && list->count <= ASF_MAX_SERVERS);
    for (int i = 0; i < list->count; i++)
        check(list->entries[i].server_name && list->entries[i].database &&
              (list->entries[i].error != 0 || list->entries[i].address.text));
    asf_free_server_list(0, list);
    return 0;
}
