// Writes the locale library's conversion files (.cvo), which outside tools compile, from readable
// mapping descriptions, and holds the converters that the tests, the fuzz target and the benchmark
// share.
#pragma once

#include "testsupport/locale_data.h"

#include <optional>
#include <string>
#include <vector>

namespace test
{

// Flags of an entry's leaf byte. The generator adds the output count and the convertible bit.
enum CvoFlag : unsigned {
    cvo_stop = 0x08,       // the terminator's entry
    cvo_substitute = 0x20, // a replacement character
    cvo_shift = 0x40,      // the output belongs to shift state 1
    cvo_switch = 0x80,     // the next character is looked up in the other table
};

struct CvoEntry {
    // The character's bytes in the order in which the table walks them. For a fixed 2-byte source
    // that is the unit's high byte first, the reverse of its order in a little-endian text.
    std::string source;
    std::string target; // the output, most significant byte first
    unsigned flags = 0;
    std::optional<unsigned> leaf = std::nullopt; // written instead of the generator's leaf byte
};

struct CvoTable {
    std::vector<CvoEntry> entries;
    // Characters of the code set that have no entry, as CharacterRange bytes ("A1-FE A1-FE").
    std::vector<std::string> unmapped = {};
    // The element of characters without an entry; none means that they have no conversion.
    std::optional<CvoEntry> fallback = std::nullopt;
};

struct CvoDescription {
    bool output_stateful = false;
    std::string shift_sequences[4] = {}; // sequence 0 shifts out, 1 back in
    int target_min_len = 1;
    int target_max_len = 1;
    int source_min_len = 1;
    int source_max_len = 1;
    double expansion = 1;
    std::vector<CvoTable> tables; // two for a stateful input
    TableForm form = TableForm::tree;
    std::vector<std::string> more_header_lines = {}; // after the counted line
};

// The element text: the leaf byte, then the output bytes, in hex.
std::string cvo_element(const CvoEntry &entry);
std::string cvo_text(const CvoDescription &description);

// Converters and a text that each converts, with the file names that their code sets give.
struct CvoFixture {
    std::string name;
    CvoDescription forward;
    CvoDescription backward;
    std::string text; // of the forward converter's source code set, without a terminator
};

// A single-byte pair (ISO 8859-1 and a code page, with a substitution), ISO 8859-1 and a 2-byte
// code set (2-byte target, and 2-byte source back), an EUC-like and a Shift-JIS-like multibyte
// pair, and the EUC-like code set with a stateful one that shifts out for its 2-byte characters.
std::vector<CvoFixture> cvo_fixtures();

} // namespace test
