// Terminal renderer: the sanitiser that keeps document bytes from acting as
// terminal control functions (C0 but tab and LF, DEL, C1, malformed UTF-8).
#include <cstring>

#include "render/ansi/ansi_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char UPPER_HEX[] = "0123456789ABCDEF";

// Whether byte b needs a closer look: below 0x20 (in a URI also tab and LF),
// DEL, or 0x80 and above (UTF-8 to check).
constexpr bool needs_look(int b, bool uri) {
    if (b == '\t' || b == '\n') return uri;
    return b < 0x20 || b >= 0x7F;
}

#if defined(__SSE2__)
// Bit k set when byte k of v needs a look. A signed compare below 0x20 takes
// the C0 bytes and every byte from 0x80 at once.
template <bool uri>
inline uint32_t look_hits(__m128i v) {
    __m128i hit = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    if constexpr (!uri) {
        __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        hit = _mm_andnot_si128(allowed, hit);
    }
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
    return uint32_t(_mm_movemask_epi8(hit));
}

constexpr bool sse2_test_matches(bool uri) {
    for (int b = 0; b < 256; b++) {
        bool sse = static_cast<signed char>(b) < 0x20 || b == 0x7F;
        if (!uri && (b == '\t' || b == '\n')) sse = false;
        if (sse != needs_look(b, uri)) return false;
    }
    return true;
}
static_assert(sse2_test_matches(false) && sse2_test_matches(true), "SSE2 test and needs_look");
#endif

// Bit k set when byte i + k of [i, min(i + 16, n)) needs a look. Texts are
// mostly short pieces, so a rest below 16 bytes is tested in one block too,
// padded with spaces.
template <bool uri>
inline uint32_t block_hits(const char* p, uint32_t i, uint32_t n) {
    uint32_t rest = n - i;
#if defined(__SSE2__)
    if (rest >= 16) return look_hits<uri>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    // The last bytes of a longer text: the 16 ending at its end, shifted
    // down to the rest; of a short one, a copy padded with spaces.
    if (n >= 16)
        return look_hits<uri>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >>
               (16 - rest);
    __m128i pad = _mm_set1_epi8(' ');
    char block[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), pad);
    copy_short(block, p + i, rest);
    return look_hits<uri>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)));
#else
    uint32_t hits = 0;
    for (uint32_t k = 0; k < rest && k < 16; k++)
        if (needs_look(uint8_t(p[i + k]), uri)) hits |= 1u << k;
    return hits;
#endif
}

bool is_cont(const char* p) {
    return (uint8_t(*p) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (lead byte 0x80 or above),
// or 0. Overlong forms and values past U+10FFFF are refused: a decoder that
// accepted them could see a control character. Surrogates are accepted, as
// entity decoding writes them.
uint32_t utf8_length(const char* p, uint32_t avail) {
    uint8_t c = uint8_t(p[0]);
    if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && is_cont(p + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 3 || !is_cont(p + 1) || !is_cont(p + 2)) return 0;
        return c == 0xE0 && uint8_t(p[1]) < 0xA0 ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (avail < 4 || !is_cont(p + 1) || !is_cont(p + 2) || !is_cont(p + 3)) return 0;
        if (c == 0xF0 && uint8_t(p[1]) < 0x90) return 0;
        if (c == 0xF4 && uint8_t(p[1]) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// Copies runs of bytes that pass; a control byte becomes U+FFFD (in a URI
// "%XX"), a C1 control (C2 80 to C2 9F) or a byte outside well-formed UTF-8
// U+FFFD.
template <bool uri>
void sanitise(Writer* w, const char* bytes, uint32_t n) {
    uint32_t run = 0, i = 0;  // run: first byte not yet written
    while (i < n) {
        uint32_t hits = block_hits<uri>(bytes, i, n);
        if (!hits) {
            i += 16;
            continue;
        }
        uint32_t k = i + uint32_t(__builtin_ctz(hits));
        uint8_t c = uint8_t(bytes[k]);
        uint32_t bad = 1;
        if (c >= 0x80) {
            uint32_t len = utf8_length(bytes + k, n - k);
            bool c1 = len == 2 && c == 0xC2 && uint8_t(bytes[k + 1]) < 0xA0;
            if (len && !c1) {
                i = k + len;  // well-formed: part of the run
                continue;
            }
            if (c1) bad = 2;
        }
        writer_put(w, bytes + run, k - run);
        if (uri && c < 0x80) {
            char pct[3] = {'%', UPPER_HEX[c >> 4], UPPER_HEX[c & 0xF]};
            writer_put(w, pct, 3);
        } else {
            writer_lit(w, REPLACEMENT);
        }
        i = run = k + bad;
    }
    writer_put(w, bytes + run, n - run);
}

}  // namespace

void ansi_sanitise(Writer* w, const char* bytes, uint32_t n) {
    sanitise<false>(w, bytes, n);
}

void ansi_sanitise_uri(Writer* w, const char* bytes, uint32_t n) {
    sanitise<true>(w, bytes, n);
}
