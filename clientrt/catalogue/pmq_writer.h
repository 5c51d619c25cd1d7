// Lays message texts out as a catalogue file.
#pragma once

#include "clientrt/pmq_format.h"

#include <cstdint>
#include <map>
#include <string>

// By message number. Each text includes its final newline.
using pmq_texts = std::map<int32_t, std::string>;

inline std::string pmq_image(char format, const pmq_texts &texts)
{
    std::string index{static_cast<char>(PMQ_MAGIC), format};
    const auto put = [&index](uint32_t value, int width) {
        while (width-- > 0)
            index += static_cast<char>(value >> 8 * width);
    };
    put(texts.size(), PMQ_COUNT_WIDTH);

    const size_t texts_offset = PMQ_HEADER_SIZE + texts.size() * pmq_entry_width(format);
    std::string bodies;
    for (const auto &[number, text] : texts) {
        put(number, pmq_number_width(format));
        put(text.size(), PMQ_LENGTH_WIDTH);
        put(texts_offset + bodies.size(), PMQ_OFFSET_WIDTH);
        bodies += text;
    }
    return index + bodies;
}
