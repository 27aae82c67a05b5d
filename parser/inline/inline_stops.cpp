// Stop bits of the collection scan: a nibble table of the stop bytes, and
// the byte-at-a-time, 16-byte (SSSE3) and 32-byte (AVX2) forms, the widest
// the CPU runs chosen at run time.
#include "parser/inline/inline_stops.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VORN_STOPS_SSSE3 1
#endif

void stop_table_init(StopTable* table, const unsigned char* map) {
    memset(table, 0, sizeof *table);
    for (uint32_t b = 0; b < 256; b++) {
        if (!map[b]) continue;
        if (b >= 0x80) {
            table->every_byte = 1;
            continue;
        }
        table->lo[b & 15] |= uint8_t(1u << (b >> 4));
    }
#if defined(VORN_STOPS_SSSE3)
    __builtin_cpu_init();
    table->simd = __builtin_cpu_supports("avx2")    ? STOP_SIMD_AVX2
                  : __builtin_cpu_supports("ssse3") ? STOP_SIMD_SSSE3
                                                    : STOP_SIMD_NONE;
#endif
}

void find_stop_bits_bytes(const StopTable* table, const char* text, uint32_t off, uint32_t n,
                          uint64_t* bits) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text) + off;
    for (uint32_t w = 0; w * 64 < n; w++) {
        uint32_t count = n - w * 64 < 64 ? n - w * 64 : 64;
        uint64_t word = 0;
        for (uint32_t k = 0; k < count; k++) {
            unsigned char b = p[w * 64 + k];
            // For b >= 0x80 the shift is 8 or more: no bit.
            word |= uint64_t((table->lo[b & 15] >> (b >> 4)) & 1) << k;
        }
        bits[w] = word;
    }
}

#if defined(VORN_STOPS_SSSE3)
// Bit k set: byte k of v is a stop. pshufb yields 0 for an index byte with
// its top bit set, so bytes of 0x80 and above find no table entry.
[[gnu::target("ssse3")]] static inline uint32_t stop_mask16(__m128i v, __m128i lo_table,
                                                            __m128i hi_table) {
    __m128i lo = _mm_shuffle_epi8(lo_table, v);
    __m128i hi = _mm_shuffle_epi8(hi_table, _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(15)));
    return ~uint32_t(
               _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128()))) &
           0xFFFFu;
}

// The bits of the 64 bytes at q.
[[gnu::target("ssse3")]] static uint64_t stop_word_ssse3(const char* q, __m128i lo_table,
                                                         __m128i hi_table) {
    const __m128i* v = reinterpret_cast<const __m128i*>(q);
    return uint64_t(stop_mask16(_mm_loadu_si128(v), lo_table, hi_table)) |
           uint64_t(stop_mask16(_mm_loadu_si128(v + 1), lo_table, hi_table)) << 16 |
           uint64_t(stop_mask16(_mm_loadu_si128(v + 2), lo_table, hi_table)) << 32 |
           uint64_t(stop_mask16(_mm_loadu_si128(v + 3), lo_table, hi_table)) << 48;
}

[[gnu::target("avx2")]] static inline uint64_t stop_mask32(const char* q, __m256i lo_table,
                                                           __m256i hi_table) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    __m256i lo = _mm256_shuffle_epi8(lo_table, v);
    __m256i hi = _mm256_shuffle_epi8(
        hi_table, _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(15)));
    __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(lo, hi), _mm256_setzero_si256());
    return ~uint64_t(uint32_t(_mm256_movemask_epi8(none))) & 0xFFFFFFFFu;
}

[[gnu::target("avx2")]] static uint64_t stop_word_avx2(const char* q, __m256i lo_table,
                                                       __m256i hi_table) {
    return stop_mask32(q, lo_table, hi_table) | stop_mask32(q + 32, lo_table, hi_table) << 32;
}

// Where the last, partial word of bits [0, n) of text + off is read from:
// in place while 64 bytes remain in the text, else from `pad`, a copy of its
// bytes padded with 0x80 (never a stop). *keep masks the bits past n.
static const char* last_word_source(const char* text, uint32_t size, uint32_t at, uint32_t count,
                                    char* pad, uint64_t* keep) {
    *keep = (uint64_t(1) << count) - 1;
    if (size - at >= 64) return text + at;
    memset(pad, 0x80, 64);
    memcpy(pad, text + at, count);
    return pad;
}

[[gnu::target("ssse3")]] static void find_stop_bits_ssse3(const StopTable* table, const char* text,
                                                          uint32_t size, uint32_t off, uint32_t n,
                                                          uint64_t* bits) {
    const __m128i lo_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table->lo));
    const __m128i hi_table =
        _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
    uint32_t w = 0;
    for (; n - w * 64 >= 64; w++)
        bits[w] = stop_word_ssse3(text + off + w * 64, lo_table, hi_table);
    if (n % 64) {
        char pad[64];
        uint64_t keep;
        const char* q = last_word_source(text, size, off + w * 64, n % 64, pad, &keep);
        bits[w] = stop_word_ssse3(q, lo_table, hi_table) & keep;
    }
}

[[gnu::target("avx2")]] static void find_stop_bits_avx2(const StopTable* table, const char* text,
                                                        uint32_t size, uint32_t off, uint32_t n,
                                                        uint64_t* bits) {
    const __m256i lo_table =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table->lo)));
    const __m256i hi_table =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                         32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
    uint32_t w = 0;
    for (; n - w * 64 >= 64; w++) bits[w] = stop_word_avx2(text + off + w * 64, lo_table, hi_table);
    if (n % 64) {
        char pad[64];
        uint64_t keep;
        const char* q = last_word_source(text, size, off + w * 64, n % 64, pad, &keep);
        bits[w] = stop_word_avx2(q, lo_table, hi_table) & keep;
    }
}
#endif

void find_stop_bits_wide(const StopTable* table, const char* text, uint32_t size, uint32_t off,
                         uint32_t n, uint64_t* bits) {
#if defined(VORN_STOPS_SSSE3)
    if (table->simd == STOP_SIMD_AVX2) {
        find_stop_bits_avx2(table, text, size, off, n, bits);
        return;
    }
    if (table->simd == STOP_SIMD_SSSE3) {
        find_stop_bits_ssse3(table, text, size, off, n, bits);
        return;
    }
#endif
    (void)size;
    find_stop_bits_bytes(table, text, off, n, bits);
}

void find_stop_bits(const StopTable* table, const char* text, uint32_t size, uint32_t off,
                    uint32_t n, uint64_t* bits) {
    if (table->every_byte) {
        for (uint32_t w = 0; w * 64 < n; w++)
            bits[w] = n - w * 64 < 64 ? (uint64_t(1) << (n - w * 64)) - 1 : ~uint64_t(0);
        return;
    }
    find_stop_bits_wide(table, text, size, off, n, bits);
}
