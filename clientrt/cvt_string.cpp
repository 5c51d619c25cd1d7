// Conversion of a text between the client's and the database's code sets into a caller's buffer.
#include "clientrt/client_locale.h"

#include "clientrt/error_codes.h"
#include "clientrt/thread_state.h"
#include "locale/zm_cv.h"

#include <algorithm>
#include <cstring>

namespace
{

int32_t fail(int32_t code)
{
    tstate_set_status(code);
    return -1;
}

} // namespace

int32_t cvt_string_to_buffer(zm_cv *cv, const char *source, const int *source_length, char *buffer,
                             int size, int *truncated)
{
    if (!source || !buffer || size <= 0 || (source_length && *source_length <= 0))
        return fail(ERR_LOCALE_CONVERSION_ARGUMENT);
    if (truncated)
        *truncated = 0;
    if (!cv) {
        // Bounded by the buffer, which the callers of old assumed would hold the whole source.
        const size_t length = source_length ? static_cast<size_t>(*source_length)
                                            : std::strlen(source);
        const size_t copied = std::min(length, static_cast<size_t>(size - 1));
        std::memcpy(buffer, source, copied);
        buffer[copied] = '\0';
        if (copied < length && truncated)
            *truncated = 1;
        return 0;
    }

    const char *input = source;
    int count = source_length ? *source_length : 0;
    char *output = buffer;
    int room = size;
    int substituted = 0;
    bool cut = false;
    if (zm_miconv(cv, &input, source_length ? &count : nullptr, &output, &room, &substituted) != 0) {
        if (cv->error != ZM_ETOOSMALL)
            return fail(cv->error == ZM_EILSEQ || cv->error == ZM_EINVAL ? ERR_LOCALE_BAD_CHARACTER
                                                                         : ERR_LOCALE_CONVERSION);
        cut = true;
    }
    int length = static_cast<int>(output - buffer);
    if (!source_length && !cut && length > 0)
        length--; // the converted terminator
    if (length >= size) {
        length = size - 1; // no room left for the terminator
        cut = true;
    }
    buffer[length] = '\0';
    if (cut && truncated)
        *truncated = 1;
    return length;
}
