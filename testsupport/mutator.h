// Damages well-formed input for the fuzzing tests. The sequence is fixed, so a failure repeats.
#pragma once

#include <random>
#include <string>

namespace test
{

// `smoke_rounds` in an ordinary run; the variable FUZZ_ROUNDS asks for a longer one.
int fuzz_rounds(int smoke_rounds);

class Mutator
{
public:
    // A copy with a few bytes or words replaced, inserted or removed, or with its end cut off.
    std::string mutate(std::string input);

    // Replaces a byte, or a word by an awkward value, within [begin, end). Nothing moves.
    void overwrite(std::string &input, size_t begin, size_t end);

    size_t below(size_t limit) { return random_() % limit; }

private:
    std::mt19937 random_;
};

} // namespace test
