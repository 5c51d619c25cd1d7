#include "testsupport/mutator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace test
{

int fuzz_rounds(int smoke_rounds)
{
    const char *rounds = std::getenv("FUZZ_ROUNDS");
    return rounds ? std::atoi(rounds) : smoke_rounds;
}

void Mutator::overwrite(std::string &input, size_t begin, size_t end)
{
    static constexpr uint32_t awkward[] = {0,       1,          0x7F,       0xFF,       0xFFFF,
                                           0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFF0000, 0xFFFFFFFF};
    const size_t at = begin + below(end - begin);
    if (below(2) == 0) {
        input[at] = static_cast<char>(random_());
        return;
    }
    const size_t word = std::max(begin, at & ~size_t{3});
    std::memcpy(&input[word], &awkward[below(std::size(awkward))], std::min<size_t>(4, end - word));
}

std::string Mutator::mutate(std::string input)
{
    for (size_t edits = 1 + below(3); edits > 0 && !input.empty(); edits--) {
        const size_t at = below(input.size());
        switch (below(8)) {
        case 0:
            input.resize(at);
            break;
        case 1:
            input.erase(at, 1 + below(8));
            break;
        case 2:
            input.insert(at, input.substr(below(input.size()), 1 + below(16)));
            break;
        case 3:
        case 4: // text formats keep their counts and indexes as digits
            input.insert(at, 1 + below(3), static_cast<char>('0' + below(10)));
            break;
        default:
            overwrite(input, 0, input.size());
        }
    }
    return input;
}

} // namespace test
