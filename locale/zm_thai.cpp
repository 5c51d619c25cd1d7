// Thai collation of a single-byte Thai code set, without weight tables.
//
// A leading vowel (0xE0 to 0xE4) sorts after the character that follows it, and the marks (0xE7 to
// 0xEE, in the compare as in the key) take no part until the rest is equal, when their places and
// codes decide. The compare walks both strings at once through a few states; a leading vowel that
// nothing follows sorts by its own byte where it stands, as it does in the key, and of two strings
// where one still shows a vowel when the other ends, that one is the greater.
#include "locale/zm_collate.h"
#include "locale/zm_hooks.h"

#include <algorithm>
#include <utility>
#include <cstring>

namespace
{

constexpr int MAX_MARKS = 512;
constexpr int MAX_KEY = 256;
constexpr uint8_t BLANK = 0x20;
constexpr uint8_t MARK_OFFSET = 0x59;

bool leading_vowel(uint8_t byte)
{
    return byte >= 0xE0 && byte <= 0xE4;
}

bool mark(uint8_t byte)
{
    return byte >= 0xE7 && byte <= 0xEE;
}

// One string of a comparison: where it is, and its marks with their 1-based places.
struct thai_string {
    thai_string(const uint8_t *bytes, int count) : s(bytes), n(count) {}

    const uint8_t *s;
    int n;
    int at = 0;
    int vowel = -1; // the saved leading vowel
    struct placed_mark {
        uint8_t place;
        uint8_t code;
    } marks[MAX_MARKS] = {};
    int mark_count = 0;

    bool ended() const { return at >= n; }
    uint8_t current() const { return s[at]; }
    // False when the list is full.
    bool record()
    {
        if (mark_count == MAX_MARKS)
            return false;
        marks[mark_count++] = {static_cast<uint8_t>(at + 1), s[at]};
        at++;
        return true;
    }
    bool only_blanks_left() const
    {
        return std::all_of(s + at, s + n, [](uint8_t c) { return c == BLANK; });
    }
};

int order(int a, int b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare_marks(const thai_string &a, const thai_string &b)
{
    const int shorter = std::min(a.mark_count, b.mark_count);
    for (int i = 0; i < shorter; i++) {
        if (const int place = order(a.marks[i].place, b.marks[i].place))
            return place;
        if (const int code = order(a.marks[i].code, b.marks[i].code))
            return code;
    }
    return order(a.mark_count, b.mark_count);
}

// The states of the walk. In the one-sided states `x` is the string whose vowel is saved or
// shown and `y` the other; their results are from x's side.
enum class thai_state { plain, pending, showing, showing_both, pending_both };

constexpr int MARKS_FULL = 2; // not a result: the mark lists ran out of room

class thai_comparison
{
public:
    thai_comparison(const uint8_t *s1, int n1, const uint8_t *s2, int n2)
        : a_(s1, n1), b_(s2, n2), equal_lengths_(n1 == n2)
    {
    }

    int run()
    {
        for (;;) {
            int result = 0;
            bool decided = false;
            switch (state_) {
            case thai_state::plain:
                decided = plain(result);
                break;
            case thai_state::pending_both:
                decided = pending_both(result);
                break;
            case thai_state::pending:
                decided = pending(side(), other(), result);
                break;
            case thai_state::showing:
                decided = showing(side(), other(), result);
                break;
            case thai_state::showing_both:
                decided = showing_both(side(), other(), result);
                break;
            }
            if (decided)
                return result;
        }
    }

private:
    thai_string &side() { return first_is_x_ ? a_ : b_; }
    thai_string &other() { return first_is_x_ ? b_ : a_; }
    // A result from x's side as a result from s1's side.
    int as_first(int result) const { return first_is_x_ ? result : -result; }

    bool record(thai_string &string, int &result)
    {
        if (!string.record())
            return (result = MARKS_FULL), true;
        return false;
    }

    bool plain(int &result)
    {
        if (a_.ended() && b_.ended())
            return (result = compare_marks(a_, b_)), true;
        if (a_.ended() || b_.ended()) {
            // The string that runs out is the smaller, unless the other has only blanks left.
            const thai_string &rest = a_.ended() ? b_ : a_;
            const int ran_out = a_.ended() ? -1 : 1;
            if (rest.only_blanks_left())
                result = equal_lengths_ ? -ran_out : 0;
            else
                result = ran_out;
            return true;
        }
        const uint8_t c1 = a_.current(), c2 = b_.current();
        if (mark(c1) || mark(c2)) {
            if (mark(c1) && record(a_, result))
                return true;
            if (mark(c2) && record(b_, result))
                return true;
            return false;
        }
        if (leading_vowel(c1) && leading_vowel(c2)) {
            a_.vowel = c1;
            b_.vowel = c2;
            a_.at++;
            b_.at++;
            state_ = thai_state::pending_both;
            return false;
        }
        if (leading_vowel(c1) || leading_vowel(c2)) {
            first_is_x_ = leading_vowel(c1);
            thai_string &x = side();
            x.vowel = x.current();
            x.at++;
            state_ = thai_state::pending;
            return false;
        }
        if (c1 != c2)
            return (result = order(c1, c2)), true;
        a_.at++;
        b_.at++;
        return false;
    }

    // Both strings have saved a vowel: the bytes after them first, then the vowels.
    bool pending_both(int &result)
    {
        const int v1 = a_.vowel, v2 = b_.vowel;
        // Marks between a vowel and its character stay marks, as the key has them.
        for (thai_string *string : {&a_, &b_})
            if (!string->ended() && mark(string->current()))
                return record(*string, result);
        if (a_.ended() || b_.ended()) {
            if (const int vowels = order(v1, v2))
                return (result = vowels), true;
            return (result = order(!a_.ended(), !b_.ended())), true;
        }
        if (const int bytes = order(a_.current(), b_.current()))
            return (result = bytes), true;
        if (const int vowels = order(v1, v2))
            return (result = vowels), true;
        a_.at++;
        b_.at++;
        state_ = thai_state::plain;
        return false;
    }

    // x's vowel is saved; x stands at the byte after it, which meets y's byte.
    bool pending(thai_string &x, thai_string &y, int &result)
    {
        if (!x.ended() && mark(x.current()))
            return record(x, result);
        // A vowel that nothing follows sorts by its own byte, as in the key.
        const int cx = x.ended() ? x.vowel : x.current();
        if (const int bytes = order(cx, y.current()))
            return (result = as_first(bytes)), true;
        y.at++;
        x.at++;
        state_ = thai_state::showing;
        return false;
    }

    // x's vowel is its current byte.
    bool showing(thai_string &x, thai_string &y, int &result)
    {
        if (y.ended())
            return (result = as_first(1)), true; // x still has its vowel
        const uint8_t c = y.current();
        if (mark(c))
            return record(y, result);
        if (leading_vowel(c)) {
            y.vowel = c;
            y.at++;
            state_ = thai_state::showing_both;
            return false;
        }
        return (result = as_first(order(x.vowel, c))), true;
    }

    // x shows its vowel; y has saved one and stands at the byte after it.
    bool showing_both(thai_string &x, thai_string &y, int &result)
    {
        if (!y.ended() && mark(y.current()))
            return record(y, result);
        const int cy = y.ended() ? y.vowel : y.current();
        if (const int bytes = order(x.vowel, cy))
            return (result = as_first(bytes)), true;
        if (y.ended()) {
            state_ = thai_state::plain;
            return false;
        }
        // y's byte was a second vowel, which the key puts before the first: y shows that next.
        y.at++;
        first_is_x_ = &y == &a_;
        state_ = thai_state::showing;
        return false;
    }

    thai_string a_;
    thai_string b_;
    bool equal_lengths_;
    thai_state state_ = thai_state::plain;
    bool first_is_x_ = true;
};

int thai_compare(zm_locale *locale, const char *s1, int n1, const char *s2, int n2)
{
    thai_comparison comparison(reinterpret_cast<const uint8_t *>(s1), n1,
                               reinterpret_cast<const uint8_t *>(s2), n2);
    const int result = comparison.run();
    if (result == MARKS_FULL || result == -MARKS_FULL)
        return zm_set_error(locale, ZM_ERANGE), 0;
    return result;
}

} // namespace

extern "C" {

int ZM_API _dlv_zm_thaismoncoll(zm_locale *locale, const char *s1, int n1, const char *s2, int n2)
{
    if (!s1 || !s2)
        return zm_set_error(locale, ZM_ENULL), 0;
    if ((n1 == -1) != (n2 == -1))
        return zm_set_error(locale, ZM_ECOUNTS), 0;
    if (n1 == -1)
        return _zm_thaismocoll(locale, s1, s2);
    if (n1 < 0 || n2 < 0)
        return zm_set_error(locale, ZM_ERANGE), 0;
    return thai_compare(locale, s1, n1, s2, n2);
}

int ZM_API _zm_thaismocoll(zm_locale *locale, const char *s1, const char *s2)
{
    if (!s1 || !s2)
        return zm_set_error(locale, ZM_ENULL), 0;
    return thai_compare(locale, s1, static_cast<int>(std::strlen(s1)), s2,
                        static_cast<int>(std::strlen(s2)));
}

int ZM_API _zm_thaismoxfrm(zm_locale *locale, char *key, const char *text, int size)
{
    if (!text)
        return zm_set_error(locale, ZM_ENULL), -1;
    // Only the first 256 bytes of the key are kept; the rest is counted.
    uint8_t base[MAX_KEY];
    uint8_t marks[MAX_KEY];
    int base_length = 0, mark_length = 0;
    const auto put = [](uint8_t *part, int &length, uint8_t c) {
        if (length < MAX_KEY)
            part[length] = c;
        length++;
    };
    int counter = 1;
    int pending = -1;
    for (const char *p = text; *p; p++) {
        const auto c = static_cast<uint8_t>(*p);
        if (mark(c)) {
            put(marks, mark_length, static_cast<uint8_t>(counter));
            put(marks, mark_length, static_cast<uint8_t>(c - MARK_OFFSET));
        } else if (!leading_vowel(c)) {
            put(base, base_length, c);
            if (pending >= 0)
                put(base, base_length, static_cast<uint8_t>(std::exchange(pending, -1)));
            counter++;
        } else if (pending >= 0) {
            counter += 2;
            put(base, base_length, c);
            put(base, base_length, static_cast<uint8_t>(std::exchange(pending, -1)));
        } else {
            counter++;
            pending = c;
        }
    }
    if (pending >= 0)
        put(base, base_length, static_cast<uint8_t>(pending));
    const int64_t length = int64_t{base_length} + mark_length;
    if (key && size > 0) {
        const int copied = std::min(size, MAX_KEY);
        std::memset(key, 0, copied);
        const int from_base = std::min(copied, std::min(base_length, MAX_KEY));
        std::memcpy(key, base, from_base);
        if (copied > base_length)
            std::memcpy(key + base_length, marks,
                        std::min(copied - base_length, std::min(mark_length, MAX_KEY)));
    }
    return static_cast<int>(std::min<int64_t>(length, INT32_MAX));
}
}
