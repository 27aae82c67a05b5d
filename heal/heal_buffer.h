// The heal text buffer and the scanning rules every heal pass shares: escapes,
// fence markers and their open state, delimiter pairs, math state.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "heal/heal.h"

// The text being healed. Edits happen in place; once `failed` is set every
// further edit is skipped and the call ends with -1 and no output.
struct HealBuffer {
    char* data;         // owned block holding the text
    uint32_t length;    // bytes of text
    uint32_t capacity;  // bytes allocated in data
    int failed;         // an allocation failed
    const HealAllocator* allocator;
};

// Copies the input into a block of size + 64 bytes. 0, or -1 with `failed` set.
int heal_buffer_init(HealBuffer* b, const char* input, uint32_t size,
                     const HealAllocator* allocator);
void heal_buffer_free(HealBuffer* b);

// Makes room for n more bytes. 0, or -1 with `failed` set (the text stays).
int heal_buffer_reserve(HealBuffer* b, uint32_t n);
void heal_buffer_append(HealBuffer* b, const char* bytes, uint32_t n);
// Inserts n bytes before the text (one move of the text).
void heal_buffer_prepend(HealBuffer* b, const char* bytes, uint32_t n);

// Moves the text into `block` (allocated by the caller through the buffer's
// allocator, `capacity` bytes, holding `length` bytes) and frees the old one.
void heal_buffer_adopt(HealBuffer* b, char* block, uint32_t capacity, uint32_t length);

// Cuts the text at byte offset `length`, then drops trailing spaces and tabs.
void heal_buffer_cut_trim(HealBuffer* b, uint32_t length);

// Tab, line feed, carriage return, space, "*", "_", backtick, "~".
inline bool heal_blank_or_delimiter(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '*' || c == '_' || c == '`' ||
           c == '~';
}
inline bool heal_ascii_letter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool heal_ascii_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
inline bool heal_ascii_alnum(unsigned char c) {
    return heal_ascii_letter(c) || heal_ascii_digit(c);
}

// Offset of the first byte in t[i, end) that is `a` or `b`, or `end`. The
// scans below look at a few byte values only; this passes over the rest
// eight bytes at a time. A byte of w ^ repeated(a) is zero where w holds a;
// (x - ones) & ~x & high marks the lowest zero byte exactly (a borrow can
// only mark bytes above it), so on a little-endian load its trailing zero
// count is the offset of the first match.
inline uint32_t heal_find_either(const char* t, uint32_t i, uint32_t end, char a, char b) {
#if defined(__SSE2__)
    // Sixteen bytes a step where the machine has them.
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    while (end - i >= 16) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        unsigned hits =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, va), _mm_cmpeq_epi8(w, vb))));
        if (hits) return i + uint32_t(std::countr_zero(hits));
        i += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHigh = 0x8080808080808080u;
        const uint64_t ra = kOnes * uint8_t(a);
        const uint64_t rb = kOnes * uint8_t(b);
        while (end - i >= 8) {
            uint64_t w;
            memcpy(&w, t + i, 8);
            uint64_t xa = w ^ ra;
            uint64_t xb = w ^ rb;
            uint64_t hits = ((xa - kOnes) & ~xa & kHigh) | ((xb - kOnes) & ~xb & kHigh);
            if (hits) return i + uint32_t(std::countr_zero(hits)) / 8;
            i += 8;
        }
    }
    while (i < end && t[i] != a && t[i] != b) i++;
    return i;
}

// Three backticks starting at byte offset p, wholly before `end`.
inline bool heal_fence_marker(const char* t, uint32_t p, uint32_t end) {
    return p + 2 < end && t[p] == '`' && t[p + 1] == '`' && t[p + 2] == '`';
}

// The run of backslashes directly before offset p has odd length. Walks back
// over that one run only, so a scan asking once per position stays linear.
bool is_escaped(const char* t, uint32_t p);

// Fence state while scanning forward: a marker that is not escaped toggles
// it, and the marker's line is passed over. Queries must not go backwards,
// which keeps a whole scan linear.
struct FenceCursor {
    const char* text;
    uint32_t length;  // bytes of text
    uint32_t pos;     // next offset to look at; may pass a query offset
    bool open;
};
void fence_cursor_init(FenceCursor* c, const char* t, uint32_t length);
// The open state at offset n, counting markers wholly before n.
bool fence_cursor_open_at(FenceCursor* c, uint32_t n);

// One-shot forms of the cursor: is the text open inside a fence at offset n?
bool fence_open_at(const char* t, uint32_t length, uint32_t n);

// Fence markers in t[0, n) that are not escaped, where after each marker only
// the backticks directly following it are passed over.
uint32_t count_fence_runs(const char* t, uint32_t n);
inline bool fence_run_open_at(const char* t, uint32_t n) {
    return count_fence_runs(t, n) % 2;
}

// Pairs of d outside fences (every marker toggles, escapes ignored): each d
// followed by another d counts one and both are consumed.
uint32_t count_pairs(const char* t, uint32_t length, char d);

// Math state while scanning forward from the start: "$$" toggles display
// math, a single "$" toggles inline math while display math is closed, a
// backslash passes over the next byte. Queries must not go backwards, and
// must be at offsets whose byte is not "$".
struct MathCursor {
    const char* text;
    uint32_t length;  // bytes of text
    uint32_t pos;     // next offset to look at
    bool display;
    bool in_inline;
};
void math_cursor_init(MathCursor* m, const char* t, uint32_t length);
// True when display or inline math is open at offset j.
bool math_open_at(MathCursor* m, uint32_t j);
