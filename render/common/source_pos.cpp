// Byte offsets to lines and UTF-16 columns.
#include "render/common/source_pos.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Index of the line holding byte `off`, at or after line `from` (whose
// start is at or before off): steps that double, then halving. Ranges end
// near where they start and start near the last one, so the search is
// short from there.
uint32_t source_line_from(const SourceLines* lines, uint32_t from, uint32_t off) {
    const uint32_t* st = lines->starts;
    const uint32_t n = lines->count;
    uint32_t lo = from, hi = from + 1;
    for (uint32_t step = 1; hi < n && st[hi] <= off; step *= 2) {
        lo = hi;
        hi = n - lo > step ? lo + step : n;
    }
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (st[mid] <= off)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// UTF-16 units of the UTF-8 bytes [from, to): one per leading byte, two
// for a four-byte sequence (a surrogate pair).
uint32_t source_utf16_units(const char* t, uint32_t from, uint32_t to) {
    uint32_t n = 0;
    uint32_t p = from;
    // ASCII runs a word at a time: one unit a byte.
    for (uint64_t w; p + 8 <= to; p += 8) {
        memcpy(&w, t + p, 8);
        if (w & 0x8080808080808080ull) break;
        n += 8;
    }
    for (; p < to; p++) {
        unsigned char c = static_cast<unsigned char>(t[p]);
        n += (c & 0xC0) != 0x80;
        n += c >= 0xF0;
    }
    return n;
}

namespace {

// The line starts being found, in locals the stores cannot alias.
struct StartList {
    uint32_t* starts;
    uint8_t* wide;  // as SourceLines::wide, or null
    uint32_t count;
    uint32_t capacity;
};

// Doubles the arrays, the new part of `wide` zeroed. -1 when they cannot
// grow.
[[gnu::noinline]] int grow(StartList* l) {
    uint32_t grown = l->capacity > UINT32_MAX / 8 ? UINT32_MAX / 4 : l->capacity * 2;
    if (grown <= l->capacity) return -1;
    void* p = realloc(l->starts, size_t(grown) * sizeof(uint32_t));
    if (!p) return -1;
    l->starts = static_cast<uint32_t*>(p);
    if (l->wide) {
        void* w = realloc(l->wide, grown);
        if (!w) return -1;
        l->wide = static_cast<uint8_t*>(w);
        memset(l->wide + l->capacity, 0, grown - l->capacity);
    }
    l->capacity = grown;
    return 0;
}

// Room for `n` more starts and the two sentinels.
[[gnu::always_inline]] inline int reserve(StartList* l, uint32_t n) {
    while (l->capacity - l->count < n + 2)
        if (grow(l) < 0) return -1;
    return 0;
}

// Appends a line start (its line not wide: `wide` is zeroed). -1 when the
// arrays cannot grow.
[[gnu::always_inline]] inline int add_start(StartList* l, uint32_t at) {
    if (reserve(l, 1) < 0) [[unlikely]]
        return -1;
    l->starts[l->count++] = at;
    return 0;
}

// The starts after "\n" endings only, thirty-two bytes a step, and which
// lines are wide. The list is worked on in locals: the byte stores of
// `wide` could otherwise change it for all the compiler knows.
int add_lf_starts(StartList* list, const char* text, uint32_t size) {
    StartList l = *list;
    int rc = 0;
    uint32_t p = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p + 32 <= size; p += 32) {
        // A step adds 32 starts at most.
        if ((rc = reserve(&l, 32)) != 0) break;
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + 16));
        const uint32_t first_line = l.count - 1;
        const uint32_t ends = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, lf))) |
                              uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, lf))) << 16;
        for (uint32_t bits = ends; bits; bits &= bits - 1)
            l.starts[l.count++] = p + uint32_t(__builtin_ctz(bits)) + 1;
        // A wide byte's line: the line the step began in, plus the line
        // endings before it.
        uint32_t high = uint32_t(_mm_movemask_epi8(v0)) | uint32_t(_mm_movemask_epi8(v1)) << 16;
        for (uint32_t e = ends, line = first_line; high;) {
            const uint32_t q = uint32_t(__builtin_ctz(high));
            for (; e && uint32_t(__builtin_ctz(e)) < q; e &= e - 1) line++;
            l.wide[line] = 1;
            if (!e) break;
            // The line's other wide bytes need no mark.
            high &= ~((2u << __builtin_ctz(e)) - 1);
        }
    }
#endif
    for (; p < size && rc == 0; p++) {
        if (uint8_t(text[p]) > 0x7F) l.wide[l.count - 1] = 1;
        if (text[p] == '\n') rc = add_start(&l, p + 1);
    }
    *list = l;
    return rc;
}

// The starts after "\n", "\r\n" and "\r" endings.
int add_starts(StartList* l, const char* text, uint32_t size) {
    if (!memchr(text, '\r', size)) return add_lf_starts(l, text, size);
    // Rare: no line is known to be narrow.
    free(l->wide);
    l->wide = nullptr;
    for (uint32_t p = 0; p < size; p++)
        if ((text[p] == '\n' || (text[p] == '\r' && (p + 1 >= size || text[p + 1] != '\n'))) &&
            add_start(l, p + 1) < 0)
            return -1;
    return 0;
}

}  // namespace

int source_lines_build(SourceLines* lines, const char* text, uint32_t size) {
    *lines = SourceLines{text, size, nullptr, nullptr, 0, 0, 0};
    // A guess from typical line lengths; the arrays grow past it.
    StartList l = {nullptr, nullptr, 1, size / 32 + 16};
    l.starts = static_cast<uint32_t*>(malloc(size_t(l.capacity) * sizeof(uint32_t)));
    l.wide = static_cast<uint8_t*>(calloc(l.capacity, 1));
    int rc = -1;
    if (l.starts && l.wide) {
        l.starts[0] = 0;
        rc = size ? add_starts(&l, text, size) : 0;
    }
    if (rc == 0) l.starts[l.count] = l.starts[l.count + 1] = UINT32_MAX;
    lines->starts = l.starts;
    lines->wide = l.wide;
    lines->count = l.count;
    return rc;
}

void source_lines_free(SourceLines* lines) {
    free(lines->starts);
    free(lines->wide);
    *lines = SourceLines{};
}
