// Fuzz target of the conversion-file reader and the conversion methods: an arbitrary text is loaded
// as a converter, and when it loads, texts are converted through it in every way that a caller can
// ask for: counted and terminated, into a buffer and only counted, in one call and in two.
#include "locale/zm_cv.h"
#include "testsupport/cvo_data.h"
#include "testsupport/files.h"
#include "testsupport/fuzz.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Converts an exact copy of the bytes, so that the sanitizers see any read past them.
void convert(zm_cv *cv, const std::string &bytes, bool terminated, int room, bool write,
             zm_cv_state *state)
{
    const auto input = std::make_unique<char[]>(bytes.size() + 1);
    std::memcpy(input.get(), bytes.data(), bytes.size());
    const auto output = std::make_unique<char[]>(room + 1);
    const char *in = input.get();
    char *out = output.get();
    int count = static_cast<int>(bytes.size()), left = room, substituted = 0;
    zm_cv_mconv(cv, state, &in, terminated ? nullptr : &count, write ? &out : nullptr, &left,
                &substituted);
    if (in < input.get() || in > input.get() + bytes.size() || left < 0 || left > room ||
        (write && out - output.get() != room - left))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const test::TempDir dir;
    static const std::string path = dir / "fuzz.cvo";
    const std::string text(reinterpret_cast<const char *>(data), size);
    test::write_file(path, text);
    zm_cv *cv = nullptr;
    if (zm_iconv_open1(&cv, path.c_str()) == 0) {
        // The file's own bytes are as random an input as any.
        const std::string terminated = text + std::string(8, '\0');
        for (const std::string &input : {text.substr(0, 64), text.substr(text.size() / 2, 64),
                                         std::string("A\xB0\xA1\x8E\xB1\x0E\x30\x21\x0F")}) {
            for (const int room : {0, 1, 3, 256}) {
                convert(cv, input, false, room, true, nullptr);
                convert(cv, input, false, room, false, nullptr);
            }
            zm_cv_state state{0, 0, 0, 0};
            convert(cv, input.substr(0, input.size() / 2), false, 256, true, &state);
            state.close = 1;
            convert(cv, input.substr(input.size() / 2), false, 256, true, &state);
        }
        convert(cv, terminated.substr(terminated.size() > 68 ? terminated.size() - 68 : 0), true,
                512, true, nullptr);
        if (zm_cv_outbuflen(cv, 100) < 0)
            std::abort();
    }
    zm_cv_unload(cv);
    return 0;
}

std::vector<std::string> test::fuzz_seeds()
{
    std::vector<std::string> seeds;
    for (const test::CvoFixture &fixture : test::cvo_fixtures())
        for (const test::CvoDescription *description : {&fixture.forward, &fixture.backward})
            seeds.push_back(test::cvo_text(*description));
    return seeds;
}
