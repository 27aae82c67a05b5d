// UTF-8 validation, repair and transcoding: one pass, ASCII sixteen bytes
// at a time with SSE2 (eight without), and into UTF-16 also blocks of one-
// to three-byte sequences sixteen bytes at a time.
#include "render/common/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The block steps over one- to three-byte sequences use SSE2 forms the
// WebAssembly mapping of them does not carry, so that build decodes such
// blocks byte by byte.
#if defined(__SSE2__) && !defined(__wasm__)
#define UTF8_SHORT_BLOCKS 1
#endif
// With SSSE3 (chosen at run time) a shuffle packs a block's units.
#if defined(UTF8_SHORT_BLOCKS) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#define UTF8_SHUFFLE 1
#endif

namespace {

// Checks the sequence at p (avail bytes left, avail >= 1). Returns its
// length when it is valid; otherwise 0, with *bad set to the length of
// its maximal invalid subpart (at least 1), which one U+FFFD replaces.
uint32_t sequence_length(const unsigned char* p, uint32_t avail, uint32_t* bad) {
    unsigned char b = p[0];
    if (b < 0x80) return 1;
    uint32_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b == 0xED) hi = 0x9F;  // surrogates U+D800..U+DFFF
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        if (b == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        *bad = 1;  // continuation byte, C0, C1 or F5..FF as a lead
        return 0;
    }
    uint32_t i = 1;
    for (; i < need && i < avail; i++) {
        unsigned char c = p[i];
        unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (c < l || c > h) break;
    }
    if (i == need) return need;
    *bad = i;
    return 0;
}

// Bytes of text from `at` that are ASCII, checked a word at a time.
uint32_t ascii_run(const unsigned char* text, uint32_t at, uint32_t size) {
    uint32_t i = at;
#if defined(__SSE2__)
    // Every input byte passes here: a block without a high bit is skipped
    // whole, a block with one ends the run at its first such byte. Eight
    // blocks are tested together first (one mask for 128 bytes), which
    // more than halves the instructions on mostly ASCII text.
    if (size - i >= 128) {
        const __m128i* q = reinterpret_cast<const __m128i*>(text + i);
        const __m128i* last = reinterpret_cast<const __m128i*>(text + size - 128);
        for (; q <= last; q += 8) {
            __m128i a = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                     _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
            __m128i b = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q + 4), _mm_loadu_si128(q + 5)),
                                     _mm_or_si128(_mm_loadu_si128(q + 6), _mm_loadu_si128(q + 7)));
            if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
        }
        i = uint32_t(reinterpret_cast<const unsigned char*>(q) - text);
    }
    while (size - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        uint32_t high = uint32_t(_mm_movemask_epi8(v));
        if (high) return i + uint32_t(__builtin_ctz(high)) - at;
        i += 16;
    }
#endif
    while (size - i >= 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
    }
    while (i < size && text[i] < 0x80) i++;
    return i - at;
}

}  // namespace

uint32_t utf8_valid_prefix(const char* text, uint32_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t i = 0, bad = 0;
    while (i < size) {
        i += ascii_run(p, i, size);
        if (i >= size) break;
        uint32_t n = sequence_length(p + i, size - i, &bad);
        if (!n) break;
        i += n;
    }
    return i;
}

void utf8_repair(const char* text, uint32_t size, OutputFn output, void* userdata) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t run = 0;  // start of the valid run not yet written
    uint32_t i = 0, bad = 0;
    while (i < size) {
        i += ascii_run(p, i, size);
        if (i >= size) break;
        uint32_t n = sequence_length(p + i, size - i, &bad);
        if (n) {
            i += n;
            continue;
        }
        if (i > run) output(text + run, i - run, userdata);
        output(kReplacement, 3, userdata);
        i += bad;
        run = i;
    }
    if (size > run) output(text + run, size - run, userdata);
}

namespace {

void count_bytes(const char*, uint32_t size, void* userdata) {
    *static_cast<uint64_t*>(userdata) += size;
}

void move_down(const char* bytes, uint32_t size, void* userdata) {
    char** at = static_cast<char**>(userdata);
    memmove(*at, bytes, size);
    *at += size;
}

}  // namespace

uint64_t utf8_repaired_size(const char* text, uint32_t size) {
    uint64_t total = 0;
    utf8_repair(text, size, count_bytes, &total);
    return total;
}

void utf8_repair_in_place(char* block, uint32_t size, uint32_t repaired_size) {
    uint32_t valid = utf8_valid_prefix(block, size);
    if (valid == size) return;
    // The rest moves to the block's end and is repaired from there towards
    // the front. Every replacement is at least as long as what it replaces,
    // so the repaired part of any prefix ends at or before where the
    // unread input starts: the writes never reach bytes still to be read.
    uint32_t shift = repaired_size - size;
    memmove(block + valid + shift, block + valid, size - valid);
    char* at = block + valid;
    utf8_repair(block + valid + shift, size - valid, move_down, &at);
}

namespace {

// A two-byte sequence of a code point below U+0100 starts at p.
bool latin1_pair(const unsigned char* p, uint32_t avail) {
    return (p[0] == 0xC2 || p[0] == 0xC3) && avail >= 2 && (p[1] & 0xC0) == 0x80;
}

// Code point of the valid sequence of n bytes (2 to 4) at p.
uint32_t decode_sequence(const unsigned char* p, uint32_t n) {
    if (n == 2) return uint32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
    if (n == 3) return uint32_t(p[0] & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return uint32_t(p[0] & 0x07) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 |
           (p[3] & 0x3F);
}

}  // namespace

Utf8Width utf8_width(const char* text, uint32_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    Utf8Width width = UTF8_ASCII;
    uint32_t i = 0;
    while (i < size) {
        i += ascii_run(p, i, size);
        if (i >= size) break;
        if (!latin1_pair(p + i, size - i)) return UTF8_WIDE;
        width = UTF8_LATIN1;
        i += 2;
    }
    return width;
}

uint32_t utf8_to_latin1_in_place(char* text, uint32_t size) {
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    uint32_t i = 0, o = 0;  // read and write positions, o <= i
    while (i < size) {
        uint32_t run = ascii_run(p, i, size);
        if (o != i) memmove(p + o, p + i, run);
        i += run;
        o += run;
        if (i >= size) break;
        if (latin1_pair(p + i, size - i)) {
            p[o++] = static_cast<unsigned char>((p[i] & 0x03) << 6 | (p[i + 1] & 0x3F));
            i += 2;
        } else {
            p[o++] = p[i++];
        }
    }
    return o;
}

#if defined(UTF8_SHORT_BLOCKS)
namespace {

// Units in the 16-bit mask x.
uint32_t bit_count(uint32_t x) {
    x = x - (x >> 1 & 0x5555);
    x = (x & 0x3333) + (x >> 2 & 0x3333);
    x = (x + (x >> 4)) & 0x0F0F;
    return (x + (x >> 8)) & 0x1F;
}

// Checks the 16 bytes v, which start where a sequence starts. Returns the
// bytes they hold in whole valid sequences of one to three bytes (14 to
// 16: a sequence the block cuts is left to the next one) with *keep the
// mask of the sequences' first bytes among them, or 0 where anything else
// is met (a four-byte or invalid sequence), which the byte steps decode.
[[gnu::always_inline]] inline uint32_t short_sequences(__m128i v, uint32_t* keep) {
    uint32_t high = uint32_t(_mm_movemask_epi8(v));
    if (!high) {
        *keep = 0xFFFF;
        return 16;
    }
    // Signed bytes: continuation bytes are -128..-65, leads -64..-1, and
    // three-byte leads (E0..EF) -32..-17.
    const __m128i zero = _mm_setzero_si128();
    __m128i cont = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));
    __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)), _mm_cmplt_epi8(v, zero));
    __m128i lead3 =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)), _mm_cmplt_epi8(v, _mm_set1_epi8(-16)));
    // Leads F0..FF (four bytes or none) and the overlong C0, C1.
    __m128i odd =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(-16)), v),
                     _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(-2)), _mm_set1_epi8(-64)));
    // Each byte after a lead continues it, and so does the second after a
    // three-byte lead; no other byte may be a continuation.
    __m128i expected = _mm_or_si128(_mm_slli_si128(lead, 1), _mm_slli_si128(lead3, 2));
    // The second byte after E0 is at least A0 (shorter forms are overlong),
    // after ED at most 9F (surrogates); a lead in byte 15 is cut anyway.
    __m128i next = _mm_srli_si128(v, 1);
    __m128i overlong = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-32)),
                                     _mm_cmplt_epi8(next, _mm_set1_epi8(-96)));
    __m128i surrogate = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(-19)),
                                      _mm_cmpgt_epi8(next, _mm_set1_epi8(-97)));
    uint32_t wrong = uint32_t(_mm_movemask_epi8(_mm_xor_si128(cont, expected))) |
                     uint32_t(_mm_movemask_epi8(odd)) |
                     (uint32_t(_mm_movemask_epi8(_mm_or_si128(overlong, surrogate))) & 0x7FFF);
    if (wrong) return 0;
    uint32_t leads = uint32_t(_mm_movemask_epi8(lead));
    uint32_t end = leads & 0x8000 ? 15 : uint32_t(_mm_movemask_epi8(lead3)) & 0x4000 ? 14 : 16;
    *keep = ~uint32_t(_mm_movemask_epi8(cont)) & ((1u << end) - 1);
    return end;
}

// Units of the sequences that start in the 16 bytes v, one 16-bit lane a
// byte (lanes of continuation bytes hold nothing of use); valid where
// short_sequences accepted v.
[[gnu::always_inline]] inline void decode_lanes(__m128i v, __m128i lanes[2]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i next = _mm_srli_si128(v, 1), after = _mm_srli_si128(v, 2);
    const __m128i low6 = _mm_set1_epi16(0x3F);
    for (int half = 0; half < 2; half++) {
        __m128i b0 = half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
        __m128i b1 = half ? _mm_unpackhi_epi8(next, zero) : _mm_unpacklo_epi8(next, zero);
        __m128i b2 = half ? _mm_unpackhi_epi8(after, zero) : _mm_unpacklo_epi8(after, zero);
        __m128i tail = _mm_and_si128(b1, low6);
        __m128i two =
            _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi16(0x1F)), 6), tail);
        __m128i three = _mm_or_si128(
            _mm_slli_epi16(
                _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b0, _mm_set1_epi16(0x0F)), 6), tail), 6),
            _mm_and_si128(b2, low6));
        __m128i is_ascii = _mm_cmplt_epi16(b0, _mm_set1_epi16(0x80));
        __m128i is_three = _mm_cmpgt_epi16(b0, _mm_set1_epi16(0xDF));
        __m128i wide =
            _mm_or_si128(_mm_and_si128(is_three, three), _mm_andnot_si128(is_three, two));
        lanes[half] = _mm_or_si128(_mm_and_si128(is_ascii, b0), _mm_andnot_si128(is_ascii, wide));
    }
}

// Bytes a block step needs ahead of it: its 8-unit stores reach up to 24
// units past its first, and out only has room for the units the text
// decodes to, at least one per three bytes.
constexpr uint32_t BLOCK_STEP_AHEAD = 96;

// Writes the lanes of `keep` (of lanes[0, 16); lanes 16 to 23 are zero) to
// out in order, a run of neighbouring lanes at a time; returns the units.
uint32_t pack_runs(const char16_t* lanes, uint32_t keep, char16_t* out) {
    uint32_t o = 0;
    while (keep) {
        uint32_t from = uint32_t(__builtin_ctz(keep));
        uint32_t run = uint32_t(__builtin_ctz(~(keep >> from)));
        for (uint32_t k = 0; k < run; k += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + from + k)));
        o += run;
        keep &= ~((1u << (from + run)) - 1);
    }
    return o;
}

#if defined(UTF8_SHUFFLE)
// For each mask of 8 lanes, the byte shuffle that packs its lanes to the
// front, and their number.
struct LanePacks {
    alignas(16) unsigned char order[256][16];
    unsigned char count[256];
};

constexpr LanePacks make_lane_packs() {
    LanePacks t{};
    for (uint32_t mask = 0; mask < 256; mask++) {
        uint32_t n = 0;
        for (uint32_t lane = 0; lane < 8; lane++) {
            if (!(mask >> lane & 1)) continue;
            t.order[mask][2 * n] = static_cast<unsigned char>(2 * lane);
            t.order[mask][2 * n + 1] = static_cast<unsigned char>(2 * lane + 1);
            n++;
        }
        for (uint32_t k = 2 * n; k < 16; k++) t.order[mask][k] = 0x80;  // a zero byte
        t.count[mask] = static_cast<unsigned char>(n);
    }
    return t;
}

constexpr LanePacks LANE_PACKS = make_lane_packs();
static_assert(LANE_PACKS.count[0xFF] == 8 && LANE_PACKS.order[0x80][0] == 14 &&
              LANE_PACKS.order[0x80][2] == 0x80);

// pack_runs with two shuffles: 8 units a store, at most 16 past out.
__attribute__((target("ssse3"))) uint32_t pack_shuffled(const __m128i lanes[2], uint32_t keep,
                                                        char16_t* out) {
    uint32_t low = keep & 0xFF, high = keep >> 8;
    __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(LANE_PACKS.order[low]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(lanes[0], order));
    uint32_t o = LANE_PACKS.count[low];
    order = _mm_load_si128(reinterpret_cast<const __m128i*>(LANE_PACKS.order[high]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_shuffle_epi8(lanes[1], order));
    return o + LANE_PACKS.count[high];
}
#endif

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// Sixteen ASCII bytes v as sixteen units at out.
[[gnu::always_inline]] inline void widen_ascii(__m128i v, char16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
}

// The block steps of utf8_to_utf16 from byte *at and unit *o, both moved
// on: sixteen ASCII bytes widen to sixteen units, and a block of one- to
// three-byte sequences is decoded one lane a byte, its first bytes' lanes
// packed out. They stop at the first other block, or near the end, for the
// byte steps to go on from.
void decode_blocks(const unsigned char* p, uint32_t size, char16_t* out, uint32_t* at,
                   uint32_t* o) {
    uint32_t i = *at, u = *o;
    while (size - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (!_mm_movemask_epi8(v)) {
            widen_ascii(v, out + u);
            i += 16;
            u += 16;
            continue;
        }
#if defined(UTF8_SHORT_BLOCKS)
        uint32_t keep = 0;
        uint32_t n = size - i >= BLOCK_STEP_AHEAD ? short_sequences(v, &keep) : 0;
        if (!n) break;
        alignas(16) char16_t lanes[24];
        decode_lanes(v, reinterpret_cast<__m128i*>(lanes));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 16), _mm_setzero_si128());
        u += pack_runs(lanes, keep, out + u);
        i += n;
#else
        break;
#endif
    }
    *at = i;
    *o = u;
}

#if defined(UTF8_SHUFFLE)
// decode_blocks, packing with SSSE3 shuffles.
__attribute__((target("ssse3"))) void decode_blocks_shuffled(const unsigned char* p, uint32_t size,
                                                             char16_t* out, uint32_t* at,
                                                             uint32_t* o) {
    uint32_t i = *at, u = *o;
    while (size - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (!_mm_movemask_epi8(v)) {
            widen_ascii(v, out + u);
            i += 16;
            u += 16;
            continue;
        }
        uint32_t keep = 0;
        uint32_t n = size - i >= BLOCK_STEP_AHEAD ? short_sequences(v, &keep) : 0;
        if (!n) break;
        __m128i lanes[2];
        decode_lanes(v, lanes);
        u += pack_shuffled(lanes, keep, out + u);
        i += n;
    }
    *at = i;
    *o = u;
}
#endif

}  // namespace
#endif

uint32_t utf8_utf16_length(const char* text, uint32_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t i = 0, units = 0, bad = 0;
    while (i < size) {
#if defined(UTF8_SHORT_BLOCKS)
        // A block of one- to three-byte sequences counts its first bytes.
        while (size - i >= 16) {
            uint32_t keep = 0;
            uint32_t n =
                short_sequences(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), &keep);
            if (!n) break;
            units += bit_count(keep);
            i += n;
        }
#endif
        uint32_t run = ascii_run(p, i, size);
        i += run;
        units += run;
        if (i >= size) break;
        uint32_t n = sequence_length(p + i, size - i, &bad);
        units += n == 4 ? 2 : 1;  // a four-byte sequence takes a surrogate pair
        i += n ? n : bad;
    }
    return units;
}

Utf8Simd utf8_simd_widest() {
#if defined(UTF8_SHUFFLE)
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") ? UTF8_SIMD_SSSE3 : UTF8_SIMD_BASE;
#else
    return UTF8_SIMD_BASE;
#endif
}

uint32_t utf8_to_utf16(const char* text, uint32_t size, char16_t* out) {
    // Asked per call, not kept in a local static: its guard would pull the
    // C++ runtime into the CLI for a few loads of the CPU model.
    return utf8_to_utf16_in_form(text, size, out, utf8_simd_widest());
}

uint32_t utf8_to_utf16_in_form(const char* text, uint32_t size, char16_t* out, Utf8Simd form) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t i = 0, o = 0, bad = 0;
    while (i < size) {
#if defined(UTF8_SHUFFLE)
        if (form == UTF8_SIMD_SSSE3)
            decode_blocks_shuffled(p, size, out, &i, &o);
        else
            decode_blocks(p, size, out, &i, &o);
#elif defined(__SSE2__)
        (void)form;
        decode_blocks(p, size, out, &i, &o);
#else
        (void)form;
#endif
        while (i < size && p[i] < 0x80) out[o++] = p[i++];
        if (i >= size) break;
        uint32_t n = sequence_length(p + i, size - i, &bad);
        if (!n) {
            out[o++] = 0xFFFD;
            i += bad;
            continue;
        }
        uint32_t cp = decode_sequence(p + i, n);
        i += n;
        if (cp < 0x10000) {
            out[o++] = char16_t(cp);
        } else {
            cp -= 0x10000;
            out[o++] = char16_t(0xD800 | cp >> 10);
            out[o++] = char16_t(0xDC00 | (cp & 0x3FF));
        }
    }
    return o;
}

namespace {

// Encodes text[0, units) into q. With `behind` set, q may be the text's own
// block: a character is written only when its bytes end at or before the
// first unit still to be read, else the encoding stops there. Vector steps
// write a byte a unit, so they never gain on the reading. *done is the
// units encoded; returns the bytes written.
uint32_t encode_utf16(const char16_t* text, uint32_t units, unsigned char* q, bool behind,
                      uint32_t* done) {
    uint32_t i = 0, o = 0;
    while (i < units) {
#if defined(__SSE2__)
        // Units below U+0080 narrow sixteen, then eight, at a time; a block
        // with a wider unit gives up its ASCII head and ends the vector steps.
        const __m128i high_bits = _mm_set1_epi16(short(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        while (units - i >= 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
            __m128i high = _mm_and_si128(_mm_or_si128(a, b), high_bits);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + o), _mm_packus_epi16(a, b));
            i += 16;
            o += 16;
        }
        while (units - i >= 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            uint32_t ascii =
                uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high_bits), zero)));
            if (ascii != 0xFFFF) {
                for (uint32_t k = uint32_t(__builtin_ctz(~ascii)) / 2; k; k--)
                    q[o++] = static_cast<unsigned char>(text[i++]);
                break;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(q + o), _mm_packus_epi16(v, v));
            i += 8;
            o += 8;
        }
        if (i >= units) break;
#endif
        uint32_t c = text[i];
        uint32_t read = 1, bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            read = 2, bytes = 4;
        if (behind && o + bytes > 2 * (i + read)) break;
        i += read;
        if (c < 0x80) {
            q[o++] = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            q[o++] = static_cast<unsigned char>(0xC0 | c >> 6);
            q[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (read == 2) {
            uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (text[i - 1] - 0xDC00u);
            q[o++] = static_cast<unsigned char>(0xF0 | cp >> 18);
            q[o++] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
            q[o++] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
            q[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate
        q[o++] = static_cast<unsigned char>(0xE0 | c >> 12);
        q[o++] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        q[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    *done = i;
    return o;
}

}  // namespace

uint32_t utf16_to_utf8(const char16_t* text, uint32_t units, char* out) {
    uint32_t done = 0;
    return encode_utf16(text, units, reinterpret_cast<unsigned char*>(out), false, &done);
}

uint32_t utf16_to_utf8_in_place(char16_t* block, uint32_t units, uint32_t* done) {
    return encode_utf16(block, units, reinterpret_cast<unsigned char*>(block), true, done);
}
