// The escapers' byte classes and their block tests: which bytes each
// escaper changes, sixteen at a time with SSE2, and the copy of a short text.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Byte classes: which bytes end a run of bytes that can be copied as they are.
enum CharClassBits : uint8_t {
    CHAR_HTML_ESCAPE = 0x1,  // NUL, '"', '&', '<', '>'
    CHAR_URL_ESCAPE = 0x2,   // all but ASCII letters, digits and ~-_.+!*(),%#@?=;:/$'
};

struct CharClassTable {
    uint8_t bits[256];
};

constexpr CharClassTable make_char_class() {
    CharClassTable t = {};
    // "'" is safe: the attribute is double-quoted, and "it's" stays readable.
    const char* url_safe = "~-_.+!*(),%#@?=;:/$'";
    for (int b = 0; b < 256; b++) {
        bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
        bool safe = alnum;
        for (const char* p = url_safe; *p; p++)
            if (*p == b) safe = true;
        uint8_t bits = safe ? 0 : CHAR_URL_ESCAPE;
        if (b == 0 || b == '"' || b == '&' || b == '<' || b == '>') bits |= CHAR_HTML_ESCAPE;
        t.bits[b] = bits;
    }
    return t;
}

// Computed at compile time; immutable, so every call and thread shares it.
inline constexpr CharClassTable CHAR_CLASS = make_char_class();

namespace escape_blocks {

#if defined(__SSE2__)
// The bytes escape_html changes, as tested below: or-ing in a low bit folds
// the pairs " & (0x22 0x26) and < > (0x3C 0x3E) into one compare each.
constexpr bool html_escape_formula(int b) {
    return b == 0 || (b | 4) == '&' || (b | 2) == '>';
}

// Bit k set when byte k of v is one escape_html changes: NUL " & < >.
inline uint32_t html_hits(__m128i v) {
    __m128i hit = _mm_or_si128(
        _mm_cmpeq_epi8(v, _mm_setzero_si128()),
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(4)), _mm_set1_epi8('&')),
                     _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'))));
    return uint32_t(_mm_movemask_epi8(hit));
}

// The bytes escape_url changes, as tested below: a signed compare takes the
// controls, space and every non-ASCII byte at once, and or-ing in a low bit
// folds the pairs < >, \ ] and | } into one compare each.
constexpr bool url_escape_formula(int b) {
    return static_cast<signed char>(b) < 0x21 || b == '"' || b == '&' || (b | 2) == '>' ||
           b == '[' || (b | 1) == ']' || b == '^' || b == '`' || b == '{' || (b | 1) == '}' ||
           b == 0x7F;
}

// Bit k set when byte k of v is one escape_url changes.
inline uint32_t url_hits(__m128i v) {
    auto eq = [](__m128i a, char c) { return _mm_cmpeq_epi8(a, _mm_set1_epi8(c)); };
    __m128i v1 = _mm_or_si128(v, _mm_set1_epi8(1));
    __m128i v2 = _mm_or_si128(v, _mm_set1_epi8(2));
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)), eq(v, '"'));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '&'), eq(v2, '>')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '['), eq(v1, ']')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '^'), eq(v, '`')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '{'), eq(v1, '}')));
    hit = _mm_or_si128(hit, eq(v, 0x7F));
    return uint32_t(_mm_movemask_epi8(hit));
}

// Bit k set when byte k of v has the CHAR_CLASS bit `bit`.
template <uint8_t bit>
inline uint32_t hits_of(__m128i v) {
    if constexpr (bit == CHAR_HTML_ESCAPE)
        return html_hits(v);
    else
        return url_hits(v);
}

// The SSE2 tests must find exactly the bytes of their CHAR_CLASS bit.
constexpr bool sse2_tests_match_char_class() {
    for (int b = 0; b < 256; b++) {
        if (html_escape_formula(b) != ((CHAR_CLASS.bits[b] & CHAR_HTML_ESCAPE) != 0)) return false;
        if (url_escape_formula(b) != ((CHAR_CLASS.bits[b] & CHAR_URL_ESCAPE) != 0)) return false;
    }
    return true;
}
static_assert(sse2_tests_match_char_class(), "SSE2 tests and CHAR_CLASS disagree");
#endif

// Copies the n <= 32 bytes at p to q and says whether none of them has the
// class bit `bit`: overlapping pieces that together cover the text are
// copied and tested, with no loop and no call.
template <uint8_t bit>
[[gnu::always_inline]] inline bool copy_if_clean(char* q, const uint8_t* p, uint32_t n) {
    if (n == 1) {  // the commonest size: a code line's line break
        q[0] = char(p[0]);
        return (CHAR_CLASS.bits[p[0]] & bit) == 0;
    }
#if defined(__SSE2__)
    if (n >= 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + n - 16), b);
        return (hits_of<bit>(a) | hits_of<bit>(b)) == 0;
    }
    if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, p, 8);
        memcpy(&b, p + n - 8, 8);
        memcpy(q, &a, 8);
        memcpy(q + n - 8, &b, 8);
        return hits_of<bit>(_mm_set_epi64x(int64_t(b), int64_t(a))) == 0;
    }
    if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, p, 4);
        memcpy(&b, p + n - 4, 4);
        memcpy(q, &a, 4);
        memcpy(q + n - 4, &b, 4);
        return (hits_of<bit>(_mm_set_epi32(0, 0, int(b), int(a))) & 0xFF) == 0;
    }
    if (n >= 2) {
        uint16_t a, b;
        memcpy(&a, p, 2);
        memcpy(&b, p + n - 2, 2);
        memcpy(q, &a, 2);
        memcpy(q + n - 2, &b, 2);
        return (hits_of<bit>(_mm_cvtsi32_si128(int(a | uint32_t(b) << 16))) & 0xF) == 0;
    }
    return true;  // n == 0
#else
    uint8_t any = 0;
    for (uint32_t k = 0; k < n; k++) any |= CHAR_CLASS.bits[p[k]];
    memcpy(q, p, n);
    return (any & bit) == 0;
#endif
}

}  // namespace escape_blocks
