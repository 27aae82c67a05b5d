// Display width: a binary search over the generated width ranges behind an
// ASCII fast path, and the escape-sequence skipping the terminal does.
#include "render/common/display_width.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/unicode.h"
#include "render/common/width_table.inc"
#include "render/common/writer.h"

namespace {

constexpr uint32_t WIDE_BIT = 0x80000000u;

static_assert(sizeof WIDTH_STARTS == sizeof WIDTH_ENDS, "one end per start");

template <uint32_t N>
constexpr bool sorted_ranges(const uint32_t (&starts)[N], const uint32_t (&ends)[N]) {
    for (uint32_t i = 0; i < N; i++) {
        if ((ends[i] & ~WIDE_BIT) < starts[i]) return false;
        if (i && starts[i] <= (ends[i - 1] & ~WIDE_BIT)) return false;
    }
    return starts[0] >= 0x80;
}
static_assert(sorted_ranges(WIDTH_STARTS, WIDTH_ENDS), "width ranges sorted, disjoint, past ASCII");

// Bytes of the escape sequence starting at text[i] (an ESC byte).
[[gnu::always_inline]] inline uint32_t escape_length(const char* text, uint32_t size, uint32_t i) {
    uint32_t j = i + 1;
    if (j >= size) return 1;
    if (text[j] == '[') {
        // Parameter and intermediate bytes, then one final byte 0x40-0x7E.
        for (j++; j < size; j++) {
            unsigned char c = uint8_t(text[j]);
            if (c >= 0x40 && c <= 0x7E) return j + 1 - i;
            if (c < 0x20 || c > 0x3F) break;
        }
        return j - i;
    }
    if (text[j] == ']') {
        for (j++; j < size; j++) {
            if (text[j] == '\a') return j + 1 - i;
            if (text[j] == 0x1b) return (j + 1 < size && text[j + 1] == '\\' ? j + 2 : j) - i;
        }
        return j - i;
    }
    return 2;
}

// Width and length of the character (or escape sequence) at text[i].
struct Step {
    uint32_t bytes;
    uint32_t columns;
};

// `document`: controls are shown as U+FFFD (one column), so no escape
// sequence starts.
template <bool document>
inline Step step_at(const char* text, uint32_t size, uint32_t i) {
    unsigned char c = uint8_t(text[i]);
    if (c >= 0x20 && c < 0x7F) return {1, 1};
    if (document && c < 0x80) return {1, 1};
    if (c == 0x1b) return {escape_length(text, size, i), 0};
    if (c < 0x80) return {1, 0};
    uint32_t used = 1;
    uint32_t cp = decode_utf8(text + i, size - i, &used);
    // A malformed sequence decodes as its first byte, sign-extended.
    if (cp > 0x10FFFF) return {1, 1};
    if (document && cp < 0xA0) return {used, 1};
    return {used, codepoint_width(cp)};
}

// Index of the first byte of text[i, size) that is not printable ASCII,
// or size: sixteen bytes a step with SSE2 (the last ones as the sixteen
// ending at the text's end, or in a short text a padded copy), else eight.
inline uint32_t printable_end(const char* text, uint32_t i, uint32_t size) {
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    while (i < size) {
        uint32_t rest = size - i;
        __m128i v;
        uint32_t shift = 0;
        if (rest >= 16) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        } else if (size >= 16) {
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + size - 16));
            shift = 16 - rest;
        } else {
            char b[16];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b), _mm_set1_epi8('a'));
            copy_short(b, text + i, rest);
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
        }
        // A signed compare below 0x20 takes the C0 bytes and every byte from 0x80.
        uint32_t m = uint32_t(_mm_movemask_epi8(
                         _mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, del)))) >>
                     shift;
        if (rest < 16) m |= 1u << rest;
        if (m) return i + uint32_t(__builtin_ctz(m));
        i += 16;
    }
    return size;
#else
    // Eight bytes a step while all are printable ASCII: no top bit, none
    // below 0x20 (subtracting 0x20 borrows into the top bit), no 0x7F
    // (adding 1 carries into it).
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        memcpy(&v, text + i, 8);
        if ((v | (v - 0x20 * ONES) | (v + ONES)) & HIGH) break;
    }
    while (i < size && uint8_t(text[i]) - 0x20u < 0x5Fu) i++;
    return i;
#endif
}

template <bool document>
uint32_t width_of(const char* text, uint32_t size) {
    uint32_t columns = 0;
    uint32_t i = 0;
    // Runs of printable ASCII at once, also after a character that needed a
    // closer look.
    while (i < size) {
        uint32_t from = i;
        i = printable_end(text, i, size);
        columns += i - from;
        if (i == size) break;
        Step s = step_at<document>(text, size, i);
        i += s.bytes;
        columns += s.columns;
    }
    return columns;
}

template <bool document>
uint32_t prefix_of(const char* text, uint32_t size, uint32_t columns, uint32_t* used) {
    uint32_t width = 0, i = 0;
    while (i < size) {
        Step s = step_at<document>(text, size, i);
        if (s.columns && width + s.columns > columns) break;
        i += s.bytes;
        width += s.columns;
    }
    *used = width;
    return i;
}

}  // namespace

uint32_t codepoint_width(uint32_t cp) {
    if (cp < 0x7F) return cp >= 0x20 ? 1 : 0;
    if (cp < 0xA0) return 0;  // DEL and the C1 controls
    uint32_t lo = 0, hi = sizeof WIDTH_STARTS / sizeof WIDTH_STARTS[0];
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (WIDTH_STARTS[mid] <= cp)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return 1;
    uint32_t end = WIDTH_ENDS[lo - 1];
    if (cp > (end & ~WIDE_BIT)) return 1;
    return end & WIDE_BIT ? 2 : 0;
}

uint32_t display_width(const char* text, uint32_t size) {
    return width_of<false>(text, size);
}

uint32_t display_prefix(const char* text, uint32_t size, uint32_t columns, uint32_t* used) {
    return prefix_of<false>(text, size, columns, used);
}

uint32_t text_width(const char* text, uint32_t size) {
    return width_of<true>(text, size);
}

uint32_t text_prefix(const char* text, uint32_t size, uint32_t columns, uint32_t* used) {
    return prefix_of<true>(text, size, columns, used);
}

uint32_t escape_sequence_length(const char* text, uint32_t size, uint32_t i) {
    return escape_length(text, size, i);
}
