// Benchmark of the byte and the general conversion methods against the C library's iconv on the
// same code-set pairs. Each conversion file is built from iconv's own conversion of every
// character, and both sides must give the same output, so they convert one mapping.
//
//     locale_cv_bench [--smoke]       1 MB a conversion, or 4 KB with --smoke
#include "locale/zm_cv.h"
#include "testsupport/cvo_data.h"
#include "testsupport/files.h"

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace
{

// iconv's conversion of one character; empty when it has none.
std::string iconv_one(iconv_t cd, const std::string &character)
{
    // A call with null buffers puts the descriptor back in its initial state, so a character that
    // failed before cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char output[16];
    char *in = const_cast<char *>(character.data()), *out = output;
    size_t in_left = character.size(), out_left = sizeof output;
    // Input left over counts as no conversion, even when the call itself reported no error.
    if (iconv(cd, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) || in_left != 0)
        return "";
    // The length is given explicitly because the zero character converts to a zero byte. Read as a
    // C string, that output would look empty, which here means no conversion.
    return std::string(output, out - output);
}

// One benchmark case. The two code-set names are those iconv_open takes, while name labels the row
// and also names the conversion file, so it must be usable as a file name.
struct Pair {
    const char *name;
    const char *from;
    const char *to;
    std::vector<std::string> characters; // of the source code set
    std::vector<std::string> structure;  // its multibyte ranges, for the table's shape
    int source_max_len;
};

// The first run sets the best time and later runs can only lower it, so runs must be at least 1
// for the result to mean anything.
double best_ns(const std::function<void()> &action, int runs)
{
    double best = 0;
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        action();
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        best = i == 0 ? ns : std::min(best, ns);
    }
    return best;
}

bool run(const Pair &pair, size_t input_size, int runs, const test::TempDir &dir)
{
    // iconv_open takes the target code set first and the source second.
    const iconv_t cd = iconv_open(pair.to, pair.from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "%s: iconv has no %s to %s\n", pair.name, pair.from, pair.to);
        return false;
    }
    test::CvoTable table{{}, pair.structure};
    std::vector<std::string> convertible;
    int target_max_len = 1;
    // Builds the mapping from iconv itself. Characters it cannot convert are left out of both the
    // table and the input, so neither side meets one during the timing. An output longer than 4
    // bytes is dropped too, which the size of the output buffers below relies on.
    for (const std::string &character : pair.characters) {
        const std::string output = iconv_one(cd, character);
        if (output.empty() || output.size() > 4)
            continue;
        table.entries.push_back(
            {character, output, character == std::string(1, '\0') ? test::cvo_stop : 0u});
        target_max_len = std::max(target_max_len, static_cast<int>(output.size()));
        // The zero character has a table entry marked with cvo_stop, but it is kept out of the
        // generated input.
        if (character[0] != 0)
            convertible.push_back(character);
    }
    // The longest output seen becomes both the target length and the expansion factor: if some
    // character needs two bytes, they are 2 and 2.0.
    test::CvoDescription description{.target_max_len = target_max_len,
                                     .source_max_len = pair.source_max_len,
                                     .expansion = static_cast<double>(target_max_len),
                                     .tables = {table},
                                     .form = test::TableForm::paged};
    const std::string file = dir / (std::string(pair.name) + ".cvo");
    test::write_file(file, test::cvo_text(description));
    zm_cv *cv = nullptr;
    if (zm_iconv_open1(&cv, file.c_str()) != 0) {
        std::fprintf(stderr, "%s: the converter does not load: error %d\n", pair.name, cv->error);
        return false;
    }

    // A fixed seed gives the same input on every run. Whole characters are appended, so the input
    // can pass input_size slightly: at 4095 bytes, a two-byte character takes it to 4097.
    std::mt19937 random(1);
    std::string input;
    while (input.size() < input_size)
        input += convertible[random() % convertible.size()];
    // Each source character has at least one byte and gives at most four, so four times the input
    // always holds the output.
    std::string ours(input.size() * 4 + 16, '\0'), theirs(ours.size(), '\0');
    size_t ours_length = 0, theirs_length = 0;
    bool ok = true;

    const double ours_ns = best_ns(
        [&] {
            const char *in = input.data();
            char *out = ours.data();
            int count = static_cast<int>(input.size()), room = static_cast<int>(ours.size());
            // The call stands to the left of && so that it runs even after an earlier failure, and
            // one failed run keeps ok false to the end.
            ok = zm_miconv(cv, &in, &count, &out, &room, nullptr) == 0 && ok;
            ours_length = out - ours.data();
        },
        runs);
    const double base_ns = best_ns(
        [&] {
            // Each run starts from the initial state, as the descriptor was already used to build
            // the table and by the runs before.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char *in = input.data(), *out = theirs.data();
            size_t in_left = input.size(), out_left = theirs.size();
            ok = iconv(cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) && ok;
            theirs_length = out - theirs.data();
        },
        runs);
    zm_cv_unload(cv);
    iconv_close(cd);
    // Only the written parts are compared, and a difference in length alone also counts. The check
    // comes after the timing but before the row, so a row is printed only when the outputs of the
    // last runs are equal.
    if (!ok || ours.compare(0, ours_length, theirs, 0, theirs_length) != 0) {
        std::fprintf(stderr, "%s: the two conversions differ\n", pair.name);
        return false;
    }
    std::printf("ROW %s ours_ns %.1f base_ns %.1f ratio %.3f\n", pair.name, ours_ns, base_ns,
                base_ns / ours_ns);
    return true;
}

// The counter is an int because last can be 0xFF: a char or unsigned char counter could never pass
// it, and the loop would not end. The prefix holds the lead byte of two-byte characters.
std::vector<std::string> bytes(int first, int last, const std::string &prefix = "")
{
    std::vector<std::string> characters;
    for (int byte = first; byte <= last; byte++)
        characters.push_back(prefix + static_cast<char>(byte));
    return characters;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const size_t input_size = smoke ? 4096 : 1 << 20;
    const int runs = smoke ? 1 : 7;

    Pair byte_pair{"bytemap_8859-1_to_cp850", "ISO-8859-1", "IBM850", bytes(0, 0xFF), {}, 1};
    // The structure ranges must cover the same two-byte characters that the loops below add: 8E
    // with A1-DF, and A1-FE twice. The second gives 94 * 94 = 8836 candidates, and run drops those
    // iconv cannot convert.
    Pair general_pair{"general_euc-jp_to_sjis",    "EUC-JP", "SHIFT_JIS", bytes(0, 0x7F),
                      {"A1-FE A1-FE", "8E A1-DF"}, 2};
    for (const std::string &kana : bytes(0xA1, 0xDF, "\x8E"))
        general_pair.characters.push_back(kana);
    for (int lead = 0xA1; lead <= 0xFE; lead++)
        for (const std::string &character :
             bytes(0xA1, 0xFE, std::string(1, static_cast<char>(lead))))
            general_pair.characters.push_back(character);

    const test::TempDir dir;
    bool ok = true;
    // run stands first so that the second pair is still measured when the first one fails; the
    // exit status then reports the failure.
    for (const Pair *pair : {&byte_pair, &general_pair})
        ok = run(*pair, input_size, runs, dir) && ok;
    return ok ? 0 : 1;
}
