// Writes the product's default client locale, en_US.819, as a locale object file.
//
// The locale is the ISO 8859-1 description that the tests also use, with a collation of letters
// that expands the ligatures and nothing else; it runs on the build machine.
#include "testsupport/locale_data.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_default_locale FILE\n");
        return 2;
    }
    test::LocaleDescription english = test::latin1_locale();
    english.file_name = "en_us\\0333.lco";
    english.collation = test::latin1_variant(test::CollationFeature::expansions).collation;
    std::ofstream file(argv[1], std::ios::binary);
    file << test::lco_text(english);
    return file.flush() ? 0 : 1;
}
