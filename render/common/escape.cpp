// Escaping and entity decoding: HTML and URL escapers with run copying,
// UTF-8 encoding, numeric and named references, AttrString parts.
#include "render/common/escape.h"

#include <cstring>

#include "render/common/entities.h"

using namespace escape_blocks;

namespace {

constexpr char UPPER_HEX[] = "0123456789ABCDEF";
const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// Bit k set when byte k of [i, min(i + 16, n)) has the CHAR_CLASS bit
// `bit`: one block of an escaper's scan, which never reads outside
// [p, p + n). Nearly all output passes through here, in pieces of a dozen
// bytes on average, so with SSE2 sixteen bytes are tested at once and a
// short rest is covered by two overlapping loads instead of a byte loop.
template <uint8_t bit>
[[gnu::always_inline]] inline uint32_t block_hits(const uint8_t* p, uint32_t i, uint32_t n) {
    const uint32_t rest = n - i;
#if defined(__SSE2__)
    if (rest >= 16) return hits_of<bit>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (n >= 16) {
        // The text's last 16 bytes; those before i are dropped.
        uint32_t hits = hits_of<bit>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
        return hits >> (16 - rest);
    }
    if (rest >= 8) {
        // Bytes [i, i + 8) in the low half, the text's last 8 in the high
        // half; the overlap is dropped from the high half.
        uint64_t a, b;
        memcpy(&a, p + i, 8);
        memcpy(&b, p + n - 8, 8);
        uint32_t hits = hits_of<bit>(_mm_set_epi64x(int64_t(b), int64_t(a)));
        return (hits & 0xFF) | ((hits >> 8) >> (16 - rest)) << 8;
    }
    if (rest >= 4) {
        uint32_t a, b;
        memcpy(&a, p + i, 4);
        memcpy(&b, p + n - 4, 4);
        uint32_t hits = hits_of<bit>(_mm_set_epi32(0, 0, int(b), int(a)));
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

// One byte's replacement in an escaper's output: up to 7 bytes and their
// count, stored together so that writing one costs a single 8-byte copy.
struct Replacement {
    char bytes[7];
    uint8_t size;
};
static_assert(sizeof(Replacement) == 8, "copied as 8 bytes");

struct ReplacementTable {
    Replacement of[256];  // meaningful for the bytes of the escaper's class bit
};

constexpr ReplacementTable make_replacements(uint8_t bit) {
    ReplacementTable t = {};
    for (int b = 0; b < 256; b++) {
        const char* text = "";
        char pct[4] = {'%', UPPER_HEX[b >> 4], UPPER_HEX[b & 0xF], 0};
        if (b == '&')
            text = "&amp;";
        else if (bit == CHAR_URL_ESCAPE)
            text = pct;
        else if (b == '"')
            text = "&quot;";
        else if (b == '<')
            text = "&lt;";
        else if (b == '>')
            text = "&gt;";
        uint8_t n = 0;
        while (text[n]) {
            t.of[b].bytes[n] = text[n];
            n++;
        }
        t.of[b].size = n;  // 0 for NUL in HTML: dropped
    }
    return t;
}

inline constexpr ReplacementTable HTML_REPLACEMENTS = make_replacements(CHAR_HTML_ESCAPE);
inline constexpr ReplacementTable URL_REPLACEMENTS = make_replacements(CHAR_URL_ESCAPE);

// Room the direct path keeps free in the writer's buffer before each block
// of 16 input bytes: the block's worst case (16 six-byte references) and
// the 16 bytes a block copy may reach past its end.
constexpr uint32_t BLOCK_ROOM = 16 * 6 + 32;
static_assert(WRITER_BUFFER_SIZE >= 4 * BLOCK_ROOM, "the direct path needs a roomy buffer");

// Escapes one block into the writer's buffer at q: copies the 16 bytes at
// s, then for each byte in `hits` (bit k: byte k) writes its replacement
// and copies the 16 bytes after it behind that, so the bytes between two
// hits are already in place. Returns the output position of byte `len` of
// the block (the block's own bytes: len <= 16, hits below len). Reads
// s[0, 32); writes at most 16 bytes past the returned position, which the
// next block or the next write overwrites.
[[gnu::always_inline]] inline char* escape_block(char* q, const uint8_t* s, uint32_t hits,
                                                 uint32_t len, const ReplacementTable& t) {
    memcpy(q, s, 16);
    uint32_t done = 0;  // bytes of the block whose output is in place
    for (; hits; hits &= hits - 1) {
        uint32_t k = uint32_t(__builtin_ctz(hits));
        q += k - done;
        const Replacement& r = t.of[s[k]];
        memcpy(q, &r, 8);
        q += r.size;
        memcpy(q, s + k + 1, 16);
        done = k + 1;
    }
    return q + (len - done);
}

// Escapes p[k, n) into the writer's buffer behind p[0, k), which is clean
// and already copied there (not yet counted), with one room check per
// block of 16 bytes instead of one per piece written. Blocks whose
// look-ahead (escape_block reads 32 bytes) stays inside the text are read
// in place; the last bytes, unless clean, from a zero-padded copy.
template <uint8_t bit>
[[gnu::noinline]] void escape_dense(Writer* w, const uint8_t* p, uint32_t n, uint32_t k,
                                    const ReplacementTable& t) {
    char* const end = w->buffer + WRITER_BUFFER_SIZE;
    char* mark = w->buffer + w->used;  // start of the output not yet counted
    char* q = mark + k;
    auto make_room = [&] {
        if (uint32_t(end - q) >= BLOCK_ROOM) return;
        w->position += uint32_t(q - mark);
        w->used = uint32_t(q - w->buffer);
        writer_flush(w);
        q = mark = w->buffer;
    };
    uint32_t i = k;
    for (; i + 32 <= n; i += 16) {
        make_room();
        q = escape_block(q, p + i, block_hits<bit>(p, i, n), 16, t);
    }
    const uint32_t rest = n - i;  // below 32
    make_room();
    // The byte at k needs escaping: a tail that starts there is not clean.
    if (i > k && copy_if_clean<bit>(q, p + i, rest)) {
        q += rest;
    } else {
        uint8_t tail[64] = {};
        copy_short(tail, p + i, rest);
        for (uint32_t j = 0; j < rest; j += 16) {
            make_room();
            uint32_t len = rest - j < 16 ? rest - j : 16;
            // A whole block of the copy; hits in its padding are dropped.
            uint32_t hits = block_hits<bit>(tail, j, j + 16) & ((2u << (len - 1)) - 1);
            q = escape_block(q, tail + j, hits, len, t);
        }
    }
    w->position += uint32_t(q - mark);
    w->used = uint32_t(q - w->buffer);
}

// Escapes a text of any length run by run through writer_put, so long runs
// pass the buffer by (writer_put_long) instead of being copied through it.
template <uint8_t bit>
void escape_runs(Writer* w, const uint8_t* p, uint32_t n, const ReplacementTable& t) {
    const char* bytes = reinterpret_cast<const char*>(p);
    uint32_t run = 0;  // first byte not yet written
    for (uint32_t i = 0; i < n; i += 16) {
        for (uint32_t hits = block_hits<bit>(p, i, n); hits; hits &= hits - 1) {
            uint32_t k = i + uint32_t(__builtin_ctz(hits));
            writer_put(w, bytes + run, k - run);
            writer_put(w, t.of[p[k]].bytes, t.of[p[k]].size);
            run = k + 1;
        }
    }
    writer_put(w, bytes + run, n - run);
}

template <uint8_t bit>
void escape_text(Writer* w, const char* bytes, uint32_t n, const ReplacementTable& t);

// A text longer than the room left in the writer's buffer.
template <uint8_t bit>
[[gnu::noinline]] void escape_long(Writer* w, const char* bytes, uint32_t n,
                                   const ReplacementTable& t) {
    if (n >= WRITER_BUFFER_SIZE) {
        escape_runs<bit>(w, reinterpret_cast<const uint8_t*>(bytes), n, t);
        return;
    }
    writer_flush(w);
    escape_text<bit>(w, bytes, n, t);
}

// Hits of the 16 bytes at p (bit k: byte k), copying them to q.
template <uint8_t bit>
[[gnu::always_inline]] inline uint32_t copy_block(char* q, const uint8_t* p) {
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
    return hits_of<bit>(v);
#else
    memcpy(q, p, 16);
    return block_hits<bit>(p, 0, 16);
#endif
}

// Both escapers. The text is copied into the writer's buffer block by block
// while it is clean, which is all there is to do for nearly every text;
// from the first byte to escape on, escape_dense takes over.
template <uint8_t bit>
[[gnu::always_inline]] inline void escape_text(Writer* w, const char* bytes, uint32_t n,
                                               const ReplacementTable& t) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes);
    if (n > WRITER_BUFFER_SIZE - w->used) {
        escape_long<bit>(w, bytes, n, t);
        return;
    }
    char* q = w->buffer + w->used;
    if (n < 16) {
        if (!copy_if_clean<bit>(q, p, n)) {
            escape_dense<bit>(w, p, n, 0, t);
            return;
        }
    } else {
        uint32_t i = 0, hits;
        for (; i + 16 <= n; i += 16) {
            if ((hits = copy_block<bit>(q + i, p + i))) {
                escape_dense<bit>(w, p, n, i + uint32_t(__builtin_ctz(hits)), t);
                return;
            }
        }
        if (i < n) {
            // The text's last 16 bytes; those before i are clean copies.
            if ((hits = copy_block<bit>(q + n - 16, p + n - 16) >> (16 - (n - i)))) {
                escape_dense<bit>(w, p, n, i + uint32_t(__builtin_ctz(hits)), t);
                return;
            }
        }
    }
    w->position += n;
    w->used = uint32_t(q + n - w->buffer);
}

}  // namespace

void escape_html(Writer* w, const char* bytes, uint32_t n) {
    escape_text<CHAR_HTML_ESCAPE>(w, bytes, n, HTML_REPLACEMENTS);
}

void escape_url(Writer* w, const char* bytes, uint32_t n) {
    escape_text<CHAR_URL_ESCAPE>(w, bytes, n, URL_REPLACEMENTS);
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
