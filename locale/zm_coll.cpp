// Compares by the weights of LC_COLLATE, the sort keys that give the same order, and the fast
// single-byte compares.
//
// One scanner serves every form: it yields a string's weights at one level, in the level's
// direction, with expansions walked and ignored units skipped. The general form runs it over wide
// values with the collating elements matched beforehand; the fast forms run it over the bytes, with
// a byte's row from the collation table's root page, and allocate nothing.
#include "locale/zm_char_walk.h"
#include "locale/zm_collate.h"
#include "locale/zm_lco.h"
#include "locale/zm_mbnav.h"
#include "locale/zm_mbwc.h"
#include "locale/zm_memory.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{

constexpr zm_wchar ELEMENT_CODE_VALUE = 1;
constexpr int DIGIT_BASE = 254;
constexpr int FIRST_DIGIT = 2;
constexpr uint8_t LEVEL_SEPARATOR = 1;
constexpr int SHORT_STRING = 64;

struct weight {
    uint16_t value; // 0: the string has no more
    zm_wchar code;
};

// Where a string's characters belong to a collating element.
struct element_match {
    const zm_coll_element *element;
    int index;
};

// A unit of a string: a character or a collating element.
struct unit {
    bool found; // false: no character of the table
    uint16_t row;
    zm_wchar code;
    int start;
    int span;
};

bool row_of_byte(const zm_collate_data &collate, uint8_t byte, uint16_t &row);

bool row_of_value(const zm_collate_data &collate, zm_wchar value, uint16_t &row)
{
    if (collate.rows->max_bytes == 1)
        return value <= 0xFF && row_of_byte(collate, static_cast<uint8_t>(value), row);
    const zm_char c = zm_walk_value(collate.rows, value);
    if (!c.ok())
        return false;
    row = zm_u16_element(collate.rows->element(*c.node, c.last));
    return true;
}

bool row_of_byte(const zm_collate_data &collate, uint8_t byte, uint16_t &row)
{
    const zm_table_node &root = collate.rows->root;
    if (root.kind(byte) != ZM_KIND_CHARACTER)
        return false;
    row = zm_u16_element(collate.rows->element(root, byte));
    return true;
}

// The first collating element in table order whose characters stand at `at`.
template <typename Char>
const zm_coll_element *element_at(const zm_collate_data &collate, const Char *s, int n, int at)
{
    for (int32_t e = 0; e < collate.element_count; e++) {
        const zm_coll_element &element = collate.elements[e];
        if (element.count > n - at)
            continue;
        bool equal = true;
        for (int i = 0; equal && i < element.count; i++)
            equal = static_cast<zm_wchar>(s[at + i]) == element.characters[i];
        if (equal)
            return &element;
    }
    return nullptr;
}

// Over wide values: elements from the match array.
struct wide_units {
    const zm_collate_data &collate;
    const zm_wchar *s;
    const element_match *matches; // null when the locale has no elements

    unit at(int pos, bool forward) const
    {
        if (matches && matches[pos].element) {
            const element_match &m = matches[pos];
            const int start = forward ? pos : pos - m.index;
            return {true, m.element->row, ELEMENT_CODE_VALUE, start, m.element->count};
        }
        unit u{false, 0, s[pos], pos, 1};
        u.found = row_of_value(collate, s[pos], u.row);
        return u;
    }
    bool row(zm_wchar value, uint16_t &r) const { return row_of_value(collate, value, r); }
};

// Over bytes: elements matched where they start (only forward levels have them).
struct byte_units {
    const zm_collate_data &collate;
    const uint8_t *s;
    int n;
    bool elements;

    unit at(int pos, bool) const
    {
        if (elements && collate.element_starts && collate.element_starts[s[pos]])
            if (const zm_coll_element *element = element_at(collate, s, n, pos))
                return {true, element->row, ELEMENT_CODE_VALUE, pos, element->count};
        unit u{false, 0, s[pos], pos, 1};
        u.found = row_of_byte(collate, s[pos], u.row);
        return u;
    }
    bool row(zm_wchar value, uint16_t &r) const
    {
        return row_of_byte(collate, static_cast<uint8_t>(value), r);
    }
};

template <typename Units> class scanner
{
public:
    scanner(const Units &units, int n, const zm_collate_data &collate, int level, bool forward)
        : units_(units), weights_(collate.weights[level]), collate_(collate), n_(n),
          forward_(forward), pos_(forward ? 0 : n - 1), done_(n <= 0)
    {
    }

    weight next()
    {
        for (;;) {
            if (expansion_) {
                if (const auto w = next_in_expansion())
                    return *w;
                continue;
            }
            if (done_)
                return {0, 0};
            const unit u = units_.at(pos_, forward_);
            if (!u.found) {
                done_ = true;
                return {0, 0};
            }
            const uint16_t w = weights_[u.row];
            pos_ = forward_ ? u.start + u.span : u.start - 1;
            done_ = pos_ < 0 || pos_ >= n_;
            if (zm_is_expansion_weight(w)) {
                expansion_ = &collate_.expansions[w & ZM_WEIGHT_VALUE];
                expansion_pos_ = forward_ ? 0 : expansion_->count - 1;
                continue;
            }
            if (w != ZM_WEIGHT_IGNORE)
                return {w, u.code};
        }
    }

private:
    // The next weight of the expansion being walked; nothing for an ignored character or its end.
    std::optional<weight> next_in_expansion()
    {
        if (expansion_pos_ < 0 || expansion_pos_ >= expansion_->count) {
            expansion_ = nullptr;
            return std::nullopt;
        }
        const zm_wchar value = expansion_->characters[expansion_pos_];
        expansion_pos_ += forward_ ? 1 : -1;
        uint16_t row = 0;
        if (!units_.row(value, row))
            return std::nullopt;
        const uint16_t w = weights_[row];
        // Within an expansion another expansion counts as ignored.
        if (w == ZM_WEIGHT_IGNORE || zm_is_expansion_weight(w))
            return std::nullopt;
        return weight{w, value};
    }

    const Units &units_;
    const uint16_t *weights_;
    const zm_collate_data &collate_;
    int n_;
    bool forward_;
    int pos_;
    bool done_;
    const zm_coll_expansion *expansion_ = nullptr;
    int expansion_pos_ = 0;
};

template <typename Units>
int compare_level(const Units &a, int na, const Units &b, int nb, const zm_collate_data &collate,
                  int level, bool forward)
{
    scanner<Units> first(a, na, collate, level, forward);
    scanner<Units> second(b, nb, collate, level, forward);
    for (;;) {
        const weight x = first.next();
        const weight y = second.next();
        if (x.value == 0 || y.value == 0)
            return (x.value != 0) - (y.value != 0);
        const uint16_t vx = x.value & ZM_WEIGHT_VALUE, vy = y.value & ZM_WEIGHT_VALUE;
        if (vx != vy)
            return vx < vy ? -1 : 1;
        if ((x.value & ZM_WEIGHT_CODE_VALUE) && x.code != y.code)
            return x.code < y.code ? -1 : 1;
    }
}

bool forward_level(const zm_collate_data &collate, int level)
{
    return collate.level_flags[level] & 1;
}

template <typename Units, typename Direction>
int compare_levels(const Units &a, int na, const Units &b, int nb, const zm_collate_data &collate,
                   Direction forward)
{
    for (int level = 0; level < collate.level_count; level++)
        if (const int result = compare_level(a, na, b, nb, collate, level, forward(level)))
            return result;
    return 0;
}

// The element match array of a wide string; null when the locale has no elements.
bool match_elements(zm_locale *locale, const zm_wchar *s, int n, element_match *&matches)
{
    const zm_collate_data &collate = locale->collate;
    matches = nullptr;
    if (collate.element_count <= 0 || n <= 0)
        return true;
    if (!(matches = zm_new<element_match>(n)))
        return zm_set_error(locale, ZM_ENOMEM), false;
    for (int at = 0; at < n;) {
        const zm_coll_element *element = element_at(collate, s, n, at);
        if (!element) {
            at++;
            continue;
        }
        for (int i = 0; i < element->count; i++)
            matches[at + i] = {element, i};
        at += element->count;
    }
    return true;
}

// 0 when the two counts go together; else the error.
int32_t check_counts(int n1, int n2)
{
    if ((n1 == -1) != (n2 == -1))
        return ZM_ECOUNTS;
    if (n1 < -1 || n2 < -1)
        return ZM_ERANGE;
    return 0;
}

int wide_length(const zm_wchar *s, int n)
{
    return n == -1 ? zm_wcslen(s) : n;
}

// Writes key bytes as far as they fit, and counts them all.
struct key_sink {
    char *out;
    int size;
    int64_t count = 0;

    void put(uint8_t byte)
    {
        if (out && count < size)
            out[count] = static_cast<char>(byte);
        count++;
    }

    // Weight digits of v: v - 2 in base 254, each digit + 2, in the count of digits that the
    // maximum needs. A value below 2 has the lowest digits rather than wrapping.
    void digits(uint64_t v, int count)
    {
        if (count == 1 && v >= FIRST_DIGIT && v < DIGIT_BASE + FIRST_DIGIT)
            return put(static_cast<uint8_t>(v));
        uint64_t rest = v < FIRST_DIGIT ? 0 : v - FIRST_DIGIT;
        uint8_t written[5];
        for (int i = count - 1; i >= 0; i--, rest /= DIGIT_BASE)
            written[i] = static_cast<uint8_t>(rest % DIGIT_BASE + FIRST_DIGIT);
        for (int i = 0; i < count; i++)
            put(written[i]);
    }
};

// The number of weight digits for values up to m.
int digit_count(uint64_t m)
{
    int count = 1;
    for (uint64_t limit = DIGIT_BASE; m >= limit && count < 5; limit *= DIGIT_BASE)
        count++;
    return count;
}

uint64_t largest_code_value(const zm_locale *locale)
{
    const zm_table *table = locale->ctype.characters && zm_max_length(locale) > 0
                                ? locale->ctype.characters
                                : locale->collate.rows;
    const int bytes = std::clamp(table->max_bytes, 1, ZM_MAX_CHAR_BYTES);
    return (uint64_t{1} << (8 * bytes)) - 1;
}

int key_result(int64_t length)
{
    return static_cast<int>(std::min<int64_t>(length, INT32_MAX));
}

// The widened form of a multibyte string through the locale's widening dispatch.
struct widened {
    zm_wchar *values = nullptr;
    int count = 0;
    ~widened() { zm_free(values); }
};

bool widen_counted(zm_locale *locale, const char *s, int bytes, widened &out)
{
    const int length = bytes == -1 ? zm_mbsbytes(locale, s) : bytes;
    if (bytes == -1 && length == 0)
        return zm_set_error(locale, ZM_EILSEQ), false;
    if (!(out.values = zm_new<zm_wchar>(static_cast<size_t>(length) + 1)))
        return zm_set_error(locale, ZM_ENOMEM), false;
    const int count = locale->dispatch.widen_counted(locale, out.values, s, bytes, length + 1);
    if (count < 0)
        return zm_set_error(locale, ZM_EILSEQ), false;
    out.count = count;
    return true;
}

// A byte's weight at a level from the root page; 0 for a byte that is no character.
struct byte_weights {
    const zm_table &rows;

    uint16_t operator()(const uint16_t *weights, uint8_t byte) const
    {
        if (rows.root.kind(byte) != ZM_KIND_CHARACTER)
            return 0;
        return weights[zm_u16_element(rows.element(rows.root, byte))];
    }
};

// The next weight that is not ignored, in the direction of the step; 0 at the end.
inline uint16_t next_byte_weight(const byte_weights &weight_of, const uint16_t *weights,
                                 const uint8_t *s, int &at, int end, int step, uint8_t &byte)
{
    while (at != end) {
        byte = s[at];
        at += step;
        const uint16_t w = weight_of(weights, byte);
        if (w == 0) {
            at = end;
            return 0;
        }
        if (w != ZM_WEIGHT_IGNORE)
            return w;
    }
    return 0;
}

// The form for single-byte locales without expansions or collating elements: a level is a walk
// over the bytes in its direction.
int compare_plain_bytes(const zm_collate_data &collate, const uint8_t *a, int na, const uint8_t *b,
                        int nb)
{
    const byte_weights weight_of{*collate.rows};
    for (int level = 0; level < collate.level_count; level++) {
        const uint16_t *weights = collate.weights[level];
        const bool forward = collate.level_flags[level] == 1;
        const int step = forward ? 1 : -1;
        int i = forward ? 0 : na - 1, j = forward ? 0 : nb - 1;
        const int end_a = forward ? na : -1, end_b = forward ? nb : -1;
        for (;;) {
            uint8_t ca = 0, cb = 0;
            const uint16_t x = next_byte_weight(weight_of, weights, a, i, end_a, step, ca);
            const uint16_t y = next_byte_weight(weight_of, weights, b, j, end_b, step, cb);
            if (x == 0 || y == 0) {
                if (x != y)
                    return x ? 1 : -1;
                break;
            }
            const uint16_t vx = x & ZM_WEIGHT_VALUE, vy = y & ZM_WEIGHT_VALUE;
            if (vx != vy)
                return vx < vy ? -1 : 1;
            if ((x & ZM_WEIGHT_CODE_VALUE) && ca != cb)
                return ca < cb ? -1 : 1;
        }
    }
    return 0;
}

// The fast forms: the bytes themselves, with the level directions of the form.
enum class fast_form { expansions, elements, backward };

int fast_compare(zm_locale *locale, const char *s1, int n1, const char *s2, int n2,
                 fast_form form)
{
    if (!locale || !s1 || !s2)
        return zm_fail_as(locale, ZM_ENULL, 0);
    if (const int32_t error = check_counts(n1, n2))
        return zm_fail_as(locale, error, 0);
    const zm_collate_data &collate = locale->collate;
    const int na = n1 == -1 ? static_cast<int>(std::strlen(s1)) : n1;
    const int nb = n2 == -1 ? static_cast<int>(std::strlen(s2)) : n2;
    if (form == fast_form::backward && collate.expansion_count == 0 && collate.element_count == 0)
        return compare_plain_bytes(collate, reinterpret_cast<const uint8_t *>(s1), na,
                                   reinterpret_cast<const uint8_t *>(s2), nb);
    const bool elements = form == fast_form::elements;
    const byte_units a{collate, reinterpret_cast<const uint8_t *>(s1), na, elements};
    const byte_units b{collate, reinterpret_cast<const uint8_t *>(s2), nb, elements};
    if (form == fast_form::backward)
        return compare_levels(a, na, b, nb, collate,
                              [&](int level) { return collate.level_flags[level] == 1; });
    return compare_levels(a, na, b, nb, collate, [](int) { return true; });
}

// The key of a single-byte locale without expansions or collating elements, from the bytes.
int plain_bytes_key(const zm_locale *locale, char *key, const uint8_t *text, int size)
{
    const zm_collate_data &collate = locale->collate;
    const byte_weights weight_of{*collate.rows};
    const int n = static_cast<int>(std::strlen(reinterpret_cast<const char *>(text)));
    const int code_digits = digit_count(largest_code_value(locale));
    const int weight_digits =
        digit_count(static_cast<uint64_t>(std::max(collate.highest_weight, 0)));
    key_sink sink{key, size};
    for (int level = 0; level < collate.level_count; level++) {
        if (level > 0)
            sink.put(LEVEL_SEPARATOR);
        const uint16_t *weights = collate.weights[level];
        const bool forward = collate.level_flags[level] & 1;
        const int step = forward ? 1 : -1, end = forward ? n : -1;
        int at = forward ? 0 : n - 1;
        uint8_t byte = 0;
        for (uint16_t w; (w = next_byte_weight(weight_of, weights, text, at, end, step, byte));) {
            sink.digits(w & ZM_WEIGHT_VALUE, weight_digits);
            if (w & ZM_WEIGHT_CODE_VALUE)
                sink.digits(byte, code_digits);
        }
    }
    const int64_t length = sink.count;
    sink.put(0);
    return key_result(length);
}

} // namespace

extern "C" {

int ZM_API _dlv_zm_full_wcscoll(zm_locale *locale, const zm_wchar *s1, int n1, const zm_wchar *s2,
                                int n2)
{
    if (!locale || !s1 || !s2)
        return zm_fail_as(locale, ZM_ENULL, 0);
    if (const int32_t error = check_counts(n1, n2))
        return zm_fail_as(locale, error, 0);
    const int na = wide_length(s1, n1), nb = wide_length(s2, n2);
    if (locale->collate.method == ZM_COLLATE_THAI_SMO) {
        char *bytes[2] = {zm_new<char>(static_cast<size_t>(na) * 4 + 4),
                          zm_new<char>(static_cast<size_t>(nb) * 4 + 4)};
        int result = 0;
        if (!bytes[0] || !bytes[1]) {
            zm_set_error(locale, ZM_ENOMEM);
        } else {
            const int la = _dlv_zm_is_wcstombs(locale, bytes[0], s1, na, na * 4 + 4);
            const int lb = _dlv_zm_is_wcstombs(locale, bytes[1], s2, nb, nb * 4 + 4);
            if (la >= 0 && lb >= 0)
                result = _dlv_zm_thaismoncoll(locale, bytes[0], la, bytes[1], lb);
        }
        zm_free(bytes[0]);
        zm_free(bytes[1]);
        return result;
    }
    element_match *m1 = nullptr, *m2 = nullptr;
    int result = 0;
    if (match_elements(locale, s1, na, m1) && match_elements(locale, s2, nb, m2)) {
        const zm_collate_data &collate = locale->collate;
        const wide_units a{collate, s1, m1}, b{collate, s2, m2};
        result = compare_levels(a, na, b, nb, collate,
                                [&](int level) { return forward_level(collate, level); });
    }
    zm_free(m1);
    zm_free(m2);
    return result;
}

int ZM_API zm_full_wcscoll(zm_locale *locale, const zm_wchar *s1, const zm_wchar *s2)
{
    return _dlv_zm_full_wcscoll(locale, s1, -1, s2, -1);
}

int ZM_API _dlv_zm_im_mbfscoll(zm_locale *locale, const char *s1, int n1, const char *s2, int n2)
{
    if (!locale || !s1 || !s2)
        return zm_fail_as(locale, ZM_ENULL, 0);
    if (const int32_t error = check_counts(n1, n2))
        return zm_fail_as(locale, error, 0);
    widened a, b;
    if (!widen_counted(locale, s1, n1, a) || !widen_counted(locale, s2, n2, b))
        return 0;
    if (locale->collate_by_code_value)
        return _dlv_zm_wcfscmp(a.values, a.count, b.values, b.count);
    return _dlv_zm_full_wcscoll(locale, a.values, a.count, b.values, b.count);
}

int ZM_API _zm_im_mbscoll(zm_locale *locale, const char *s1, const char *s2)
{
    return _dlv_zm_im_mbfscoll(locale, s1, -1, s2, -1);
}

int ZM_API _dlv_zm_is_mbfscoll_exp(zm_locale *locale, const char *s1, int n1, const char *s2,
                                   int n2)
{
    return fast_compare(locale, s1, n1, s2, n2, fast_form::expansions);
}

int ZM_API _zm_is_mbscoll_exp(zm_locale *locale, const char *s1, const char *s2)
{
    return fast_compare(locale, s1, -1, s2, -1, fast_form::expansions);
}

int ZM_API _dlv_zm_is_mbfscoll_elem(zm_locale *locale, const char *s1, int n1, const char *s2,
                                    int n2)
{
    return fast_compare(locale, s1, n1, s2, n2, fast_form::elements);
}

int ZM_API _zm_is_mbscoll_elem(zm_locale *locale, const char *s1, const char *s2)
{
    return fast_compare(locale, s1, -1, s2, -1, fast_form::elements);
}

int ZM_API _dlv_zm_is_mbfscoll_back(zm_locale *locale, const char *s1, int n1, const char *s2,
                                    int n2)
{
    return fast_compare(locale, s1, n1, s2, n2, fast_form::backward);
}

int ZM_API _zm_is_mbscoll_back(zm_locale *locale, const char *s1, const char *s2)
{
    return fast_compare(locale, s1, -1, s2, -1, fast_form::backward);
}

int ZM_API zm_wcsxfrm(zm_locale *locale, char *key, const zm_wchar *text, int size)
{
    if (!locale || !text || (!key && size > 0))
        return zm_fail(locale, ZM_ENULL);
    if (size < 0)
        return zm_fail(locale, ZM_ERANGE);
    const int n = zm_wcslen(text);
    if (locale->collate_by_code_value) {
        if (key && size > 0) {
            // A key cut to its size is no error.
            const int32_t error = *_zm_ext_errno(locale);
            if (zm_is_single_byte(locale))
                _zm_is_wcstombs(locale, key, text, size);
            else
                zm_full_wcstombs(locale, key, text, size);
            zm_set_error(locale, error);
        }
        int64_t length = 0;
        for (int i = 0; i < n; i++) {
            const int bytes = zm_wclen(locale, text[i]);
            if (bytes < 0)
                return -1;
            length += bytes;
        }
        return key_result(length);
    }
    if (locale->collate.method == ZM_COLLATE_THAI_SMO) {
        char *bytes = zm_new<char>(static_cast<size_t>(n) * 4 + 4);
        if (!bytes)
            return zm_fail(locale, ZM_ENOMEM);
        int result = _zm_is_wcstombs(locale, bytes, text, n * 4 + 4);
        if (result >= 0)
            result = _zm_thaismoxfrm(locale, key, bytes, size);
        zm_free(bytes);
        return result;
    }
    const zm_collate_data &collate = locale->collate;
    element_match *matches = nullptr;
    if (!match_elements(locale, text, n, matches))
        return -1;
    const wide_units units{collate, text, matches};
    key_sink sink{key, size};
    const int code_digits = digit_count(largest_code_value(locale));
    const int weight_digits =
        digit_count(static_cast<uint64_t>(std::max(collate.highest_weight, 0)));
    for (int level = 0; level < collate.level_count; level++) {
        if (level > 0)
            sink.put(LEVEL_SEPARATOR);
        scanner<wide_units> scan(units, n, collate, level, forward_level(collate, level));
        for (weight w = scan.next(); w.value != 0; w = scan.next()) {
            sink.digits(w.value & ZM_WEIGHT_VALUE, weight_digits);
            if (w.value & ZM_WEIGHT_CODE_VALUE)
                sink.digits(w.code, code_digits);
        }
    }
    zm_free(matches);
    const int64_t length = sink.count;
    sink.put(0);
    return key_result(length);
}

int ZM_API zm_full_mbsxfrm(zm_locale *locale, char *key, const char *text, int size)
{
    if (!locale || !text || (!key && size > 0))
        return zm_fail(locale, ZM_ENULL);
    if (size < 0)
        return zm_fail(locale, ZM_ERANGE);
    const zm_collate_data &collate = locale->collate;
    if (zm_is_single_byte(locale) && !locale->collate_by_code_value &&
        collate.method != ZM_COLLATE_THAI_SMO && collate.expansion_count == 0 &&
        collate.element_count == 0)
        return plain_bytes_key(locale, key, reinterpret_cast<const uint8_t *>(text), size);
    const int count = zm_is_single_byte(locale) ? static_cast<int>(std::strlen(text))
                                                : _zm_im_mbslen(locale, text);
    if (count < 0)
        return -1;
    // Short strings, the usual case, need no allocation.
    zm_wchar short_values[SHORT_STRING + 1];
    zm_wchar *values =
        count <= SHORT_STRING ? short_values : zm_new<zm_wchar>(static_cast<size_t>(count) + 1);
    if (!values)
        return zm_fail(locale, ZM_ENOMEM);
    int result = locale->dispatch.widen(locale, values, text, count + 1);
    if (result >= 0)
        result = zm_wcsxfrm(locale, key, values, size);
    if (values != short_values)
        zm_free(values);
    return result;
}

int ZM_API zm_wcscmp(const zm_wchar *s1, const zm_wchar *s2)
{
    for (;; s1++, s2++) {
        if (*s1 != *s2)
            return *s1 < *s2 ? -1 : 1;
        if (*s1 == 0)
            return 0;
    }
}

int ZM_API _dlv_zm_wcfscmp(const zm_wchar *s1, int n1, const zm_wchar *s2, int n2)
{
    const int na = wide_length(s1, n1), nb = wide_length(s2, n2);
    for (int i = 0; i < std::min(na, nb); i++)
        if (s1[i] != s2[i])
            return s1[i] < s2[i] ? -1 : 1;
    return na - nb;
}

int ZM_API zm_wcsncmp(const zm_wchar *s1, const zm_wchar *s2, int n)
{
    for (int i = 0; i < n; i++) {
        if (s1[i] != s2[i]) {
            // Wide values use all 32 bits, so the difference is held at the int range, keeping
            // its sign.
            const int64_t difference = int64_t{s1[i]} - int64_t{s2[i]};
            return static_cast<int>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX));
        }
        if (s1[i] == 0)
            return 0;
    }
    return 0;
}

int ZM_API zm_full_mbsncmp(zm_locale *locale, const char *s1, const char *s2, int n)
{
    // The bytes of the first n characters of each.
    const auto prefix = [&](const char *s, int &bytes) {
        bytes = 0;
        for (int i = 0; i < n; i++) {
            const int length = zm_full_mblen(locale, s + bytes, ZM_MAX_CHAR_BYTES);
            if (length < 0)
                return false;
            if (length == 0)
                break;
            bytes += length;
        }
        return true;
    };
    int a = 0, b = 0;
    if (!prefix(s1, a) || !prefix(s2, b))
        return zm_fail_as(locale, ZM_EILSEQ, 0);
    const int common = std::memcmp(s1, s2, std::min(a, b));
    if (common != 0)
        return common < 0 ? -1 : 1;
    return (a > b) - (a < b);
}

int ZM_API zm_full_mbscmp(zm_locale *locale, const char *s1, const char *s2)
{
    for (;;) {
        int a = zm_full_mblen(locale, s1, ZM_MAX_CHAR_BYTES);
        int b = zm_full_mblen(locale, s2, ZM_MAX_CHAR_BYTES);
        if (a < 0 || b < 0)
            zm_set_error(locale, ZM_EILSEQ);
        if (a != b)
            return a > b ? 1 : -1;
        if (a <= 0)
            return 0;
        if (const int result = std::memcmp(s1, s2, a))
            return result < 0 ? -1 : 1;
        s1 += a;
        s2 += b;
    }
}

int ZM_API _dlv_zm_mbscmp(zm_locale *locale, const char *s1, int n1, const char *s2, int n2)
{
    if (!s1 || !s2)
        return zm_fail_as(locale, ZM_ENULL, 0);
    if ((n1 == -1) != (n2 == -1))
        return zm_fail_as(locale, ZM_ECOUNTS, 0);
    const int na = n1 == -1 ? zm_mbsbytes(locale, s1) - zm_min_length(locale) : n1;
    const int nb = n2 == -1 ? zm_mbsbytes(locale, s2) - zm_min_length(locale) : n2;
    const int common = std::memcmp(s1, s2, std::max(std::min(na, nb), 0));
    if (common != 0)
        return common < 0 ? -1 : 1;
    return na - nb;
}
}
