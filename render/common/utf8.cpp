// UTF-8 validation and repair: one pass, ASCII sixteen bytes at a time
// with SSE2 (eight without).
#include "render/common/utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
