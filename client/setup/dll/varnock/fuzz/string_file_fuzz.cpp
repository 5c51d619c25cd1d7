// Fuzz target of varnock's string files: every entry of an arbitrary file, whose token and text
// must stay within their limits.
#include "client/setup/dll/varnock/string_parser.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ScannerInfo scanner;
    scan_init(&scanner, nullptr, nullptr);
    scan_set_string(&scanner, reinterpret_cast<const char *>(data), size);
    string_parser parser(&scanner);
    while (parser.next_entry())
        if (std::strlen(parser.token()) > string_parser::max_token_length ||
            parser.text().size() > string_parser::max_text_length)
            std::abort();
    scan_close(&scanner);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    return {"- note\r\nA=##one##\r\n  ##two##\n" + std::string(255, 'B') + "=##" +
                std::string(2048, 't') + "##\nC=####",
            "A=###a## b###\n",
            "A=##a###\n###\nb##\n",
            "\xFE\xFF A=##a##",
            "A=##open\nB=##b##\n",
            std::string(300, 'w') + "=##b##"};
}
