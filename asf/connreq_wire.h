// Big-endian cursors over a region of bytes, shared by the connection-request codecs. Each call
// checks the bytes left first; a writer or reader that failed once stays failed.
#pragma once

#include "asf/connreq.h"

#include <cstring>

namespace connreq
{

inline void set_code(asf_call_context *context, int32_t code, int32_t second = 0)
{
    if (context) {
        context->code = code;
        context->second_code = second;
    }
}

// Leaves -408 when the failure set no code of its own.
inline int fail(asf_call_context *context, int32_t code = ASF_E_CODEC)
{
    if (context && context->code >= 0)
        set_code(context, code);
    return -1;
}

struct Writer {
    uint8_t *at;
    int32_t left;
    bool ok = true;

    bool room(int32_t n)
    {
        ok = ok && n >= 0 && left >= n;
        return ok;
    }
    void skip(int32_t n)
    {
        at += n;
        left -= n;
    }
    void u16(uint32_t v)
    {
        if (room(2)) {
            at[0] = uint8_t(v >> 8);
            at[1] = uint8_t(v);
            skip(2);
        }
    }
    void u32(uint32_t v)
    {
        if (room(4)) {
            at[0] = uint8_t(v >> 24);
            at[1] = uint8_t(v >> 16);
            at[2] = uint8_t(v >> 8);
            at[3] = uint8_t(v);
            skip(4);
        }
    }
    void bytes(const void *p, size_t n)
    {
        if (n > 0x7fffffff) {
            ok = false;
            return;
        }
        if (room(int32_t(n))) {
            if (n)
                memcpy(at, p, n);
            skip(int32_t(n));
        }
    }
    void zeros(int32_t n)
    {
        if (room(n)) {
            memset(at, 0, n);
            skip(n);
        }
    }
    // u16 length counting the zero byte, then the text and its zero; a missing text is 00 00.
    void text(const char *t)
    {
        if (!t) {
            u16(0);
            return;
        }
        const size_t n = strlen(t) + 1;
        if (n > 0xffff) {
            ok = false;
            return;
        }
        if (room(int32_t(n) + 2)) {
            u16(uint32_t(n));
            bytes(t, n);
        }
    }
    // A fixed field of size bytes, zero-padded, its last byte always zero.
    void fixed(const char *t, size_t size)
    {
        if (room(int32_t(size))) {
            memset(at, 0, size);
            if (t)
                memcpy(at, t, strnlen(t, size - 1));
            skip(int32_t(size));
        }
    }
};

struct Reader {
    const uint8_t *at;
    int32_t left;
    bool ok = true;
    bool no_memory = false;

    bool room(int32_t n)
    {
        ok = ok && n >= 0 && left >= n;
        return ok;
    }
    void skip(int32_t n)
    {
        if (room(n)) {
            at += n;
            left -= n;
        }
    }
    uint16_t u16()
    {
        if (!room(2))
            return 0;
        const uint16_t v = uint16_t(at[0] << 8 | at[1]);
        at += 2;
        left -= 2;
        return v;
    }
    uint32_t u32()
    {
        if (!room(4))
            return 0;
        const uint32_t v = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
        at += 4;
        left -= 4;
        return v;
    }
    uint16_t peek16() const { return left >= 2 ? uint16_t(at[0] << 8 | at[1]) : 0; }
    void bytes(void *p, int32_t n)
    {
        if (room(n)) {
            memcpy(p, at, n);
            at += n;
            left -= n;
        }
    }
    // An allocated copy of n bytes with a zero after them.
    uint8_t *copy(int32_t n)
    {
        if (!room(n))
            return nullptr;
        uint8_t *block = asf_bytes_dup(ASF_CODEC_POOL, at, size_t(n));
        if (!block) {
            ok = false;
            no_memory = true;
            return nullptr;
        }
        at += n;
        left -= n;
        return block;
    }
    // Length 0 is a missing text; the copy's last byte is forced to zero.
    char *text()
    {
        const uint16_t n = u16();
        if (!ok || n == 0)
            return nullptr;
        if (!room(n))
            return nullptr;
        auto *t = static_cast<char *>(asf_zalloc(ASF_CODEC_POOL, n));
        if (!t) {
            ok = false;
            no_memory = true;
            return nullptr;
        }
        memcpy(t, at, n);
        t[n - 1] = 0;
        at += n;
        left -= n;
        return t;
    }
    void fixed(char *out, size_t size)
    {
        bytes(out, int32_t(size));
        if (ok)
            out[size - 1] = 0;
    }
    // The failure's code: memory or malformed.
    int32_t code() const { return no_memory ? ASF_E_MEMORY : ASF_E_CODEC; }
};

inline char *dup(const char *text, bool *failed)
{
    if (!text)
        return nullptr;
    char *copy = asf_strdup(ASF_CODEC_POOL, text);
    *failed |= !copy;
    return copy;
}

} // namespace connreq
