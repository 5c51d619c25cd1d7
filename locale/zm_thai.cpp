// Thai collation of a single-byte Thai code set, without weight tables.
//
// A leading vowel (0xE0 to 0xE4) sorts after the character that follows it, and the marks (0xE7 to
// 0xEE, in the compare as in the key) take no part until the rest is equal, when their places and
// codes decide. The compare walks both strings in that order at once; a leading vowel that nothing
// follows sorts by its own byte where it stands, as it does in the key.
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

// The base bytes of a string in sorting order, with its marks and their 1-based places aside.
class base_stream
{
public:
    base_stream(const uint8_t *s, int n) : s_(s), n_(n) {}

    // The next base byte; -1 at the end. False when the marks do not fit.
    bool next(int &byte)
    {
        while (queued_ == 0 && at_ < n_) {
            const uint8_t c = s_[at_++];
            if (mark(c)) {
                if (mark_count_ == MAX_MARKS)
                    return false;
                marks_[mark_count_++] = {static_cast<uint8_t>(at_), c};
            } else if (!leading_vowel(c)) {
                queue(c);
            } else if (pending_ >= 0) {
                queue(c);
            } else {
                pending_ = c;
            }
        }
        if (queued_ == 0 && pending_ >= 0)
            queue_pending();
        byte = queued_ > 0 ? take() : -1;
        return true;
    }

    // Whether the byte just taken and all after it are blanks.
    bool only_blanks_from(int taken) const
    {
        return taken == BLANK && pending_ < 0 && queued_ == 0 &&
               std::all_of(s_ + at_, s_ + n_, [](uint8_t c) { return c == BLANK; });
    }

    // At a leading vowel with none pending: the byte after it, -1 when there is none.
    bool at_vowel(int &after) const
    {
        if (queued_ != 0 || pending_ >= 0 || at_ >= n_ || !leading_vowel(s_[at_]))
            return false;
        after = at_ + 1 < n_ ? s_[at_ + 1] : -1;
        return true;
    }
    uint8_t current() const { return s_[at_]; }
    void skip(int count) { at_ += count; }

    struct placed_mark {
        uint8_t place;
        uint8_t code;
    };
    const placed_mark *marks() const { return marks_; }
    int mark_count() const { return mark_count_; }

private:
    void queue(uint8_t c)
    {
        queue_[queued_++] = c;
        if (pending_ >= 0)
            queue_pending();
    }
    void queue_pending()
    {
        queue_[queued_++] = static_cast<uint8_t>(pending_);
        pending_ = -1;
    }
    uint8_t take()
    {
        const uint8_t c = queue_[0];
        queue_[0] = queue_[1];
        queued_--;
        return c;
    }

    const uint8_t *s_;
    int n_;
    int at_ = 0;
    int pending_ = -1;
    uint8_t queue_[2] = {};
    int queued_ = 0;
    placed_mark marks_[MAX_MARKS];
    int mark_count_ = 0;
};

int order(int a, int b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare_marks(const base_stream &a, const base_stream &b)
{
    const int shorter = std::min(a.mark_count(), b.mark_count());
    for (int i = 0; i < shorter; i++) {
        if (const int place = order(a.marks()[i].place, b.marks()[i].place))
            return place;
        if (const int code = order(a.marks()[i].code, b.marks()[i].code))
            return code;
    }
    return order(a.mark_count(), b.mark_count());
}

int thai_compare(zm_locale *locale, const char *s1, int n1, const char *s2, int n2)
{
    base_stream a(reinterpret_cast<const uint8_t *>(s1), n1);
    base_stream b(reinterpret_cast<const uint8_t *>(s2), n2);
    for (;;) {
        // Leading vowels in both: the bytes after them, then the vowels; a string that ends right
        // after its vowel is the smaller when the vowels are equal.
        int after_a = 0, after_b = 0;
        if (a.at_vowel(after_a) && b.at_vowel(after_b) && (after_a < 0 || after_b < 0)) {
            if (const int vowels = order(a.current(), b.current()))
                return vowels;
            if (after_a >= 0 || after_b >= 0)
                return after_a < 0 ? -1 : 1;
            a.skip(1);
            b.skip(1);
            continue;
        }
        int x = 0, y = 0;
        if (!a.next(x) || !b.next(y))
            return zm_set_error(locale, ZM_ERANGE), 0;
        if (x >= 0 && y >= 0) {
            if (x != y)
                return x < y ? -1 : 1;
            continue;
        }
        if (x < 0 && y < 0)
            return compare_marks(a, b);
        // One ran out: blanks left in the other are no difference between lengths that differ.
        const bool blanks = x < 0 ? b.only_blanks_from(y) : a.only_blanks_from(x);
        if (blanks)
            return n1 != n2 ? 0 : (x < 0 ? 1 : -1);
        return x < 0 ? -1 : 1;
    }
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
