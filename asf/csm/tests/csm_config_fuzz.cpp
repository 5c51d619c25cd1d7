// Fuzz target: concsm.cfg through the file reader, then a connection to every entry it declares,
// named by the entry and its options. Entries get an in-process entry point, so no library that
// a mutated path names is ever loaded.
#include "asf/csm/csm.h"
#include "clientrt/tests/fuzz_file.h"
#include "testsupport/fuzz.h"

#include <string>

namespace
{

int CSM_CALL stand_in_init(void **value, const csm_services *, csm_ops *ops, const char *,
                           uint32_t *, csm_error *)
{
    *value = nullptr;
    ops->version = 1;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_file(data, size);
    csm_list *list = nullptr;
    csm_error error{};
    if (csm_read_config(&list, path.c_str(), &error) != 0)
        return 0;
    for (csm_node *node = list->first; node; node = node->next) {
        csm_config_entry *entry = static_cast<csm_config_entry *>(node->object);
        if (!entry->stacked)
            entry->init = stand_in_init;
    }
    const csm_callbacks callbacks{};
    for (csm_node *node = list->first; node; node = node->next) {
        const csm_config_entry *entry = static_cast<const csm_config_entry *>(node->object);
        const std::string spec =
            std::string(entry->name) +
            (entry->options ? std::string(", \"") + entry->options + "\"" : "");
        csm_context *context = nullptr;
        if (csm_context_create(&context, list, &callbacks, spec.c_str(), 0, &error) == 0)
            csm_context_free(context);
    }
    csm_config_free(list, &error);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {
        "# comments only\n\n",
        "Mod(\"lib.dll\", \"\", \"\")\r\npair mod, MOD\n",
        "esc(\"a\\\"b\\\\c\", \"split fail=3\", \"token=x\")\none esc\n",
        "m(\"a\")\n#" + std::string(1030, 'c') + "\nm(\"b\")\n",
        "m(\"" + std::string(1019, 'l') + "\")\ns m m m\n",
        "m()\n",
    };
}
