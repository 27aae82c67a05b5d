// Escaping and entity decoding: HTML and URL escapers with run copying,
// UTF-8 encoding, numeric and named references, AttrString parts.
#include "render/common/escape.h"

#include <cstring>

#include "render/common/entities.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char UPPER_HEX[] = "0123456789ABCDEF";
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

#if defined(__SSE2__)
// Bit k set when byte k of v is one escape_html changes: NUL " & < >.
inline uint32_t html_hits(__m128i v) {
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('>')))));
    return uint32_t(_mm_movemask_epi8(hit));
}

// The bytes escape_url changes, as tested below: a signed compare takes the
// controls, space and every non-ASCII byte at once, and or-ing in a low bit
// folds the pairs & ', < >, \ ] and | } into one compare each.
constexpr bool url_escape_formula(int b) {
    return static_cast<signed char>(b) < 0x21 || b == '"' || (b | 1) == '\'' || (b | 2) == '>' ||
           b == '[' || (b | 1) == ']' || b == '^' || b == '`' || b == '{' || (b | 1) == '}' ||
           b == 0x7F;
}

// Bit k set when byte k of v is one escape_url changes.
inline uint32_t url_hits(__m128i v) {
    auto eq = [](__m128i a, char c) { return _mm_cmpeq_epi8(a, _mm_set1_epi8(c)); };
    __m128i v1 = _mm_or_si128(v, _mm_set1_epi8(1));
    __m128i v2 = _mm_or_si128(v, _mm_set1_epi8(2));
    __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)), eq(v, '"'));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v1, '\''), eq(v2, '>')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '['), eq(v1, ']')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '^'), eq(v, '`')));
    hit = _mm_or_si128(hit, _mm_or_si128(eq(v, '{'), eq(v1, '}')));
    hit = _mm_or_si128(hit, eq(v, 0x7F));
    return uint32_t(_mm_movemask_epi8(hit));
}

// The SSE2 tests must find exactly the bytes of their CHAR_CLASS bit.
constexpr bool sse2_tests_match_char_class() {
    for (int b = 0; b < 256; b++) {
        bool html = b == 0 || b == '"' || b == '&' || b == '<' || b == '>';
        if (html != ((CHAR_CLASS.bits[b] & CHAR_HTML_ESCAPE) != 0)) return false;
        if (url_escape_formula(b) != ((CHAR_CLASS.bits[b] & CHAR_URL_ESCAPE) != 0)) return false;
    }
    return true;
}
static_assert(sse2_tests_match_char_class(), "SSE2 tests and CHAR_CLASS disagree");
#endif

// Bit k set when byte k of [i, min(i + 16, n)) has the CHAR_CLASS bit
// `bit`: one block of an escaper's scan, which never reads outside
// [p, p + n). Nearly all output passes through here, in pieces of a dozen
// bytes on average, so with SSE2 sixteen bytes are tested at once and a
// short rest is covered by two overlapping loads instead of a byte loop.
template <uint8_t bit>
[[gnu::always_inline]] inline uint32_t block_hits(const uint8_t* p, uint32_t i, uint32_t n) {
    const uint32_t rest = n - i;
#if defined(__SSE2__)
    auto hits_of = [](__m128i v) {
        if constexpr (bit == CHAR_HTML_ESCAPE)
            return html_hits(v);
        else
            return url_hits(v);
    };
    if (rest >= 16) return hits_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (n >= 16) {
        // The text's last 16 bytes; those before i are dropped.
        uint32_t hits = hits_of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
        return hits >> (16 - rest);
    }
    if (rest >= 8) {
        // Bytes [i, i + 8) in the low half, the text's last 8 in the high
        // half; the overlap is dropped from the high half.
        uint64_t a, b;
        memcpy(&a, p + i, 8);
        memcpy(&b, p + n - 8, 8);
        uint32_t hits = hits_of(_mm_set_epi64x(int64_t(b), int64_t(a)));
        return (hits & 0xFF) | ((hits >> 8) >> (16 - rest)) << 8;
    }
    if (rest >= 4) {
        uint32_t a, b;
        memcpy(&a, p + i, 4);
        memcpy(&b, p + n - 4, 4);
        uint32_t hits = hits_of(_mm_set_epi32(0, 0, int(b), int(a)));
        return (hits & 0xF) | (((hits >> 4) & 0xF) >> (8 - rest)) << 4;
    }
#endif
    uint32_t hits = 0;
    for (uint32_t k = 0; k < rest && k < 16; k++)
        if (CHAR_CLASS.bits[p[i + k]] & bit) hits |= 1u << k;
    return hits;
}

// Value of one digit; any other byte counts as 0 (the parser admits digits only).
inline uint32_t digit_value(uint8_t c, int hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

namespace {

// escape_html for texts holding bytes to escape, or longer than one block.
[[gnu::noinline]] void escape_html_blocks(Writer* w, const char* bytes, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    uint32_t run = 0;  // first byte not yet written
    for (uint32_t i = 0; i < n; i += 16) {
        for (uint32_t hits = block_hits<CHAR_HTML_ESCAPE>(p, i, n); hits; hits &= hits - 1) {
            uint32_t k = i + uint32_t(__builtin_ctz(hits));
            writer_put(w, bytes + run, k - run);
            switch (p[k]) {
                case '"':
                    writer_lit(w, "&quot;");
                    break;
                case '&':
                    writer_lit(w, "&amp;");
                    break;
                case '<':
                    writer_lit(w, "&lt;");
                    break;
                case '>':
                    writer_lit(w, "&gt;");
                    break;
                default:
                    break;  // NUL: dropped
            }
            run = k + 1;
        }
    }
    writer_put(w, bytes + run, n - run);
}

}  // namespace

void escape_html(Writer* w, const char* bytes, uint32_t n) {
    // Most calls bring a short text with nothing to escape: one block test
    // and one copy, without the set-up of the general loop.
    if (n <= 16 &&
        block_hits<CHAR_HTML_ESCAPE>(reinterpret_cast<const uint8_t*>(bytes), 0, n) == 0) {
        writer_put(w, bytes, n);
        return;
    }
    escape_html_blocks(w, bytes, n);
}

void escape_url(Writer* w, const char* bytes, uint32_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    uint32_t run = 0;  // first byte not yet written
    for (uint32_t i = 0; i < n; i += 16) {
        for (uint32_t hits = block_hits<CHAR_URL_ESCAPE>(p, i, n); hits; hits &= hits - 1) {
            uint32_t k = i + uint32_t(__builtin_ctz(hits));
            writer_put(w, bytes + run, k - run);
            if (p[k] == '&') {
                writer_lit(w, "&amp;");
            } else {
                char pct[3] = {'%', UPPER_HEX[p[k] >> 4], UPPER_HEX[p[k] & 0xF]};
                writer_put(w, pct, 3);
            }
            run = k + 1;
        }
    }
    writer_put(w, bytes + run, n - run);
}

void write_plain(Writer* w, const char* bytes, uint32_t n) {
    writer_put(w, bytes, n);
}

uint32_t encode_utf8(uint32_t cp, char* out) {
    // Surrogates are not characters; their UTF-8 form would be invalid output.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((cp >> 18) & 7));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t entity_decode(const char* text, uint32_t n, char* out) {
    if (n >= 4 && text[1] == '#') {
        int hex = text[2] == 'x' || text[2] == 'X';
        uint32_t cp = 0;
        // Digits sit between "&#" (or "&#x") and the final ';'. Saturating
        // keeps an over-long run out of range instead of wrapping into it.
        for (uint32_t i = hex ? 3 : 2; i + 1 < n; i++) {
            cp = cp * (hex ? 16 : 10) + digit_value(uint8_t(text[i]), hex);
            if (cp > 0x10FFFF) cp = 0x110000;
        }
        return encode_utf8(cp, out);
    }
    const EntityEntry* e = entity_lookup(text, n);
    if (!e) return 0;
    uint32_t len = encode_utf8(e->code1, out);
    if (e->code2) len += encode_utf8(e->code2, out + len);
    return len;
}

void render_entity(Writer* w, const char* text, uint32_t n, EscapeFn escaper) {
    char decoded[8];
    uint32_t len = entity_decode(text, n, decoded);
    if (len)
        escaper(w, decoded, len);
    else
        escaper(w, text, n);
}

void decode_entity(Writer* w, const char* text, uint32_t n) {
    render_entity(w, text, n, write_plain);
}

void write_attr_string(Writer* w, const AttrString* s, EscapeFn escaper, int verbatim_entities) {
    if (!s->data || s->size == 0) return;
    if (!s->part_types || !s->part_offsets) {
        escaper(w, s->data, s->size);
        return;
    }
    for (uint32_t i = 0; s->part_offsets[i] < s->size; i++) {
        uint32_t beg = s->part_offsets[i];
        uint32_t end = s->part_offsets[i + 1];
        if (end > s->size) end = s->size;
        if (end < beg) end = beg;
        const char* part = s->data + beg;
        switch (s->part_types[i]) {
            case TEXT_ENTITY:
                if (verbatim_entities)
                    writer_put(w, part, end - beg);
                else
                    render_entity(w, part, end - beg, escaper);
                break;
            case TEXT_NULLCHAR:
                writer_put(w, REPLACEMENT, 3);
                break;
            default:
                escaper(w, part, end - beg);
                break;
        }
    }
}
