// Fuzz target: the hosts.equiv check and the .netrc lookup over any file.
#include "clientrt/tests/fuzz_file.h"
#include "clientrt/trusted_hosts.h"
#include "testsupport/fuzz.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_file(data, size);
    for (const char *host : {"alpha", "b", "h"}) {
        hosts_equiv_trusts(path.c_str(), host, "fred");
        char login[NETRC_WORD_SIZE], password[NETRC_WORD_SIZE];
        netrc_lookup_file(path.c_str(), host, "default-login", login, password);
    }
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {
        "+ fred\n-evil\n+\n",
        "alpha -fred\nalpha\n# " + std::string(300, 'c') + "\nALPHA Bob\r\n",
        "alpha" + std::string(125, ' ') + "fred\nalpha\n",
        "machine a login x machine b login y password z",
        "machine a macdef init\nmachine b login evil\n\nmachine b login good password p\n",
        "machine h account login password p\xffq\r\nmacdef m\r\n\r\n",
    };
}
