// The five conversion methods. Each works on copies of the caller's pointers and counts and writes
// them back on every exit, so that after a failure they stand at the character that failed.
//
// A terminated input (a null count) ends after the entry with the stop bit, or after the source's
// terminator when the file's entry for it lacks that bit; no look-up reaches past a zero byte that
// may end a single-byte-minimum input.
#include "locale/zm_cv_internal.h"
#include "locale/zm_debug_log.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr char LOOKUP_FAILED[] = "Error in Translation.";
constexpr char NO_CONVERSION[] = "Error in Translation (ZM_EILSEQ)";
constexpr char NO_ROOM[] = "Error in Translation (ZM_E2BIG)";

using element_t = const uint8_t *;

class conversion
{
public:
    conversion(zm_cv *cv, const char **input, int *count, char **output, int *room,
               int *substituted)
        : cv_(cv), input_ref_(input), count_ref_(count), output_ref_(output), room_ref_(room),
          substituted_ref_(substituted), in_(*input), count_(count ? *count : 0),
          out_(output ? *output : nullptr), room_(*room),
          terminator_length_(std::clamp(cv->source_min_len, 1,
                                        std::clamp(cv->source_max_len, 1, ZM_MAX_CHAR_BYTES)))
    {
    }

    bool terminated() const { return !count_ref_; }
    bool more() const { return terminated() || count_ > 0; }
    const char *in() const { return in_; }

    // How many bytes a look-up may read: the count, or as far as a terminated input surely goes.
    // Sets `at_terminator` when the source's terminator starts here.
    int readable(bool &at_terminator) const
    {
        at_terminator = false;
        if (!terminated())
            return count_;
        int zeros = 0;
        while (zeros < terminator_length_ && in_[zeros] == 0)
            zeros++;
        if (zeros == terminator_length_) {
            at_terminator = true;
            return terminator_length_;
        }
        if (terminator_length_ > 1)
            return ZM_MAX_CHAR_BYTES; // zero bytes are parts of characters here
        int bytes = 0;
        while (bytes < ZM_MAX_CHAR_BYTES && in_[bytes] != 0)
            bytes++;
        return bytes;
    }

    // Whether the character of `length` bytes with this leaf byte ends the input.
    bool is_last(uint8_t leaf, int length, bool at_terminator) const
    {
        return terminated() ? (leaf & ZM_CV_STOP) || at_terminator : count_ - length <= 0;
    }

    bool has_room(int bytes) const { return room_ >= bytes; }

    void put(const uint8_t *bytes, int length)
    {
        if (out_ && length > 0) {
            std::memcpy(out_, bytes, length);
            out_ += length;
        }
        room_ -= length;
    }

    void put_swapped_pair(const uint8_t *bytes)
    {
        if (out_) {
            *out_++ = static_cast<char>(bytes[1]);
            *out_++ = static_cast<char>(bytes[0]);
        }
        room_ -= 2;
    }

    void advance(int length)
    {
        in_ += length;
        count_ -= length;
    }

    void substituted() { substituted_ = true; }

    // Writes everything back; the error, when there is one, has been stored.
    int finish(const char *failure = nullptr)
    {
        *input_ref_ = in_;
        if (count_ref_)
            *count_ref_ = count_;
        if (output_ref_)
            *output_ref_ = out_;
        *room_ref_ = room_;
        if (substituted_ref_)
            *substituted_ref_ = substituted_;
        if (!failure)
            return 0;
        zm_debug_log(failure);
        return -1;
    }

    int fail(int32_t error, const char *text)
    {
        zm_set_error(cv_, error);
        return finish(text);
    }

private:
    zm_cv *cv_;
    const char **input_ref_;
    int *count_ref_;
    char **output_ref_;
    int *room_ref_;
    int *substituted_ref_;
    const char *in_;
    int count_;
    char *out_;
    int room_;
    int terminator_length_;
    bool substituted_ = false;
};

struct looked_up {
    element_t element; // null when the look-up failed; the error is then stored
    int length;
    bool at_terminator;
};

[[gnu::always_inline]] inline looked_up look_up(zm_cv *cv, const zm_table *table,
                                                const conversion &c)
{
    looked_up found{};
    const int readable = c.readable(found.at_terminator);
    found.element =
        static_cast<element_t>(zm_table_lookup_mbsn(c.in(), table, readable, &found.length, cv));
    return found;
}

looked_up look_up_unit(zm_cv *cv, const conversion &c)
{
    looked_up found{};
    const int readable = c.readable(found.at_terminator);
    found.element = static_cast<element_t>(
        zm_table_lookup_2byte(c.in(), cv->tables[0], std::min(readable, 2), cv));
    found.length = 2;
    return found;
}

int leaf_count(element_t element)
{
    return element[0] & ZM_CV_COUNT;
}

int pair(element_t)
{
    return 2;
}

void put(conversion &c, const uint8_t *bytes, int length)
{
    c.put(bytes, length);
}

void put_swapped(conversion &c, const uint8_t *bytes, int)
{
    c.put_swapped_pair(bytes);
}

looked_up look_up_first(zm_cv *cv, const conversion &c)
{
    return look_up(cv, cv->tables[0], c);
}

// Kinds are not consulted: every byte has its element in the root's leaf page.
looked_up look_up_byte(zm_cv *cv, const conversion &c)
{
    looked_up found{};
    c.readable(found.at_terminator);
    const zm_table &table = *cv->tables[0];
    found.element =
        static_cast<element_t>(table.element(table.root, static_cast<uint8_t>(*c.in())));
    found.length = 1;
    return found;
}

// Whether the character found can be converted; when not, `failure` is the call's result.
[[gnu::always_inline]] inline bool convertible(conversion &c, const looked_up &found, int &failure)
{
    if (!found.element) {
        failure = c.finish(LOOKUP_FAILED);
        return false;
    }
    if (found.element[0] < ZM_CV_NO_CONVERSION) {
        failure = c.fail(ZM_EILSEQ, NO_CONVERSION);
        return false;
    }
    if (found.element[0] & ZM_CV_SUBSTITUTE)
        c.substituted();
    return true;
}

// The loop of the stateless methods: `find` looks the next character up, `write` puts its output.
template <looked_up (*find)(zm_cv *, const conversion &), int (*output_length)(element_t),
          void (*write)(conversion &, const uint8_t *, int)>
int convert(zm_cv *cv, conversion c)
{
    while (c.more()) {
        const looked_up found = find(cv, c);
        if (int failure; !convertible(c, found, failure))
            return failure;
        const uint8_t leaf = found.element[0];
        const int length = output_length(found.element);
        if (!c.has_room(length))
            return c.fail(ZM_ETOOSMALL, NO_ROOM);
        write(c, found.element + 1, length);
        c.advance(found.length);
        if (c.terminated() && c.is_last(leaf, found.length, found.at_terminator))
            break;
    }
    return c.finish();
}

// Shift sequence 0 goes into shift state 1, sequence 1 back to 0.
struct shift_sequence {
    const uint8_t *bytes = nullptr;
    int length = 0;
};

shift_sequence sequence(const zm_cv *cv, int index)
{
    return {cv->shift_bytes[index], cv->shift_lengths[index]};
}

} // namespace

int zm_cv_convert_general(zm_cv *cv, const char **input, int *count, char **output, int *room,
                          int *substituted)
{
    return convert<look_up_first, leaf_count, put>(
        cv, conversion(cv, input, count, output, room, substituted));
}

int zm_cv_convert_2byte_source(zm_cv *cv, const char **input, int *count, char **output, int *room,
                               int *substituted)
{
    return convert<look_up_unit, leaf_count, put>(
        cv, conversion(cv, input, count, output, room, substituted));
}

// The element holds the two bytes most significant first; they go out in the host's order, which
// is least significant first wherever this method is chosen.
int zm_cv_convert_2byte_target(zm_cv *cv, const char **input, int *count, char **output, int *room,
                               int *substituted)
{
    return convert<look_up_first, pair, put_swapped>(
        cv, conversion(cv, input, count, output, room, substituted));
}

// A counted input into a buffer, the common case, has a loop of its own: one byte for one byte, as
// far as both the input and the room go, and the general loop from the first byte that is not so.
int zm_cv_convert_bytemap(zm_cv *cv, const char **input, int *count, char **output, int *room,
                          int *substituted)
{
    const zm_table &table = *cv->tables[0];
    bool fast_substituted = false;
    if (count && output && *output && table.root.leaf_page) {
        const auto *const start = reinterpret_cast<const uint8_t *>(*input);
        const uint8_t *const end = start + std::max(std::min(*count, *room), 0);
        const uint8_t *const page = table.root.leaf_page;
        const int shift = table.stride_shift;
        auto *out = reinterpret_cast<uint8_t *>(*output);
        const uint8_t *in = start;
        uint8_t leaves = 0;
        for (; in < end; in++) {
            const uint8_t *element = page + (*in << shift);
            if ((element[0] & ZM_CV_COUNT) != 1 || element[0] < ZM_CV_NO_CONVERSION)
                break;
            leaves |= element[0];
            *out++ = element[1];
        }
        const int done = static_cast<int>(in - start);
        *input += done;
        *count -= done;
        *output += done;
        *room -= done;
        fast_substituted = leaves & ZM_CV_SUBSTITUTE;
    }
    const int result = convert<look_up_byte, leaf_count, put>(
        cv, conversion(cv, input, count, output, room, substituted));
    if (substituted && fast_substituted)
        *substituted = 1;
    return result;
}

int zm_cv_convert_stateful(zm_cv *cv, zm_cv_state *state, const char **input, int *count,
                           char **output, int *room, int *substituted)
{
    zm_cv_state fresh{1, 1, 0, 0};
    zm_cv_state &record = state ? *state : fresh;
    if (record.reset) {
        record.table = 0;
        record.shift = 0;
    }
    conversion c(cv, input, count, output, room, substituted);
    while (c.more()) {
        const bool second = record.table != 0 && cv->tables[1];
        const looked_up found = look_up(cv, cv->tables[second], c);
        if (int failure; !convertible(c, found, failure))
            return failure;
        const uint8_t leaf = found.element[0];

        const bool shifted = (leaf & ZM_CV_SHIFT) != 0;
        const bool was_shifted = record.shift != 0;
        const shift_sequence before =
            shifted == was_shifted ? shift_sequence{} : sequence(cv, shifted ? 0 : 1);
        const bool last = c.is_last(leaf, found.length, found.at_terminator);
        const shift_sequence after =
            record.close && shifted && last ? sequence(cv, 1) : shift_sequence{};
        const int length = leaf & ZM_CV_COUNT;
        if (!c.has_room(before.length + length + after.length))
            return c.fail(ZM_ETOOSMALL, NO_ROOM);
        c.put(before.bytes, before.length);
        c.put(found.element + 1, length);
        c.put(after.bytes, after.length);
        c.advance(found.length);

        // After the closing sequence the output is in state 0 again, and a later call that goes on
        // with this record must shift out anew.
        record.shift = shifted && !after.bytes;
        if (leaf & ZM_CV_SWITCH)
            record.table = !record.table;
        if (c.terminated() && last)
            break;
    }
    return c.finish();
}
