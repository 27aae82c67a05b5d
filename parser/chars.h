// ASCII byte classes and line scans shared by the block and inline phases.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr bool is_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alpha(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

constexpr bool is_ascii_alnum(unsigned char c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}

constexpr bool is_ascii_xdigit(unsigned char c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// ASCII punctuation: 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E.
constexpr bool is_ascii_punct(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Blanks within a line: space, tab, vertical tab, form feed (no line ends).
constexpr bool is_ascii_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Offset of the first "\r" or "\n" at or after `off`, or `size`. Every byte
// of the document passes through here, so with SSE2 sixteen bytes are
// tested per step; the four-byte loop finishes the tail (and serves
// targets without SSE2). Inlined: the call costs more than a short line's
// search.
[[gnu::always_inline]] inline uint32_t find_line_end(const char* t, uint32_t off, uint32_t size) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (off + 16 <= size) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (hits) return off + uint32_t(__builtin_ctz(unsigned(hits)));
        off += 16;
    }
#endif
    while (off + 4 <= size) {
        if (t[off] == '\n' || t[off] == '\r') return off;
        if (t[off + 1] == '\n' || t[off + 1] == '\r') return off + 1;
        if (t[off + 2] == '\n' || t[off + 2] == '\r') return off + 2;
        if (t[off + 3] == '\n' || t[off + 3] == '\r') return off + 3;
        off += 4;
    }
    while (off < size && t[off] != '\n' && t[off] != '\r') off++;
    return off;
}

// Offset of the first byte `c` in [off, end), or `end`. `size` is the
// document's size (end <= size): with SSE2 sixteen bytes are tested per
// step by loads that never pass it, so the rest of a line ending before
// the document does takes one step, its bits past `end` masked off.
[[gnu::always_inline]] inline uint32_t find_byte(const char* t, uint32_t off, uint32_t end,
                                                 [[maybe_unused]] uint32_t size, char c) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    while (off < end && off + 16 <= size) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + off));
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, needle)));
        if (end - off <= 16) {
            hits &= (1u << (end - off)) - 1;
            return hits ? off + uint32_t(__builtin_ctz(hits)) : end;
        }
        if (hits) return off + uint32_t(__builtin_ctz(hits));
        off += 16;
    }
#endif
    while (off < end && t[off] != c) off++;
    return off;
}

// Offset of the first byte other than a space in [off, end), or `end`.
// Eight bytes a step: indentation can be as long as the line (deeply
// nested lists indent by thousands of spaces).
[[gnu::always_inline]] inline uint32_t skip_spaces(const char* t, uint32_t off, uint32_t end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - off >= 8) {
            uint64_t w;
            memcpy(&w, t + off, 8);
            w ^= 0x2020202020202020ull;  // a space becomes a zero byte
            if (w != 0) return off + uint32_t(__builtin_ctzll(w)) / 8;
            off += 8;
        }
    }
    while (off < end && t[off] == ' ') off++;
    return off;
}

// `end` moved back over the spaces and tabs that end [beg, end).
[[gnu::always_inline]] inline uint32_t trim_blanks_end(const char* t, uint32_t beg, uint32_t end) {
    while (end > beg && (t[end - 1] == ' ' || t[end - 1] == '\t')) end--;
    return end;
}

// Whether only bytes of `set` lie between `off` and the line end `end`.
inline bool only_bytes_until(const char* text, uint32_t off, uint32_t end, const char* set) {
    for (; off < end; off++) {
        const char* c = set;
        while (*c && *c != text[off]) c++;
        if (!*c) return false;
    }
    return true;
}
