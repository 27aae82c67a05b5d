// The SSE2 intrinsics the core uses, as WebAssembly SIMD (simd128): the
// WebAssembly build puts this folder first on the include path and defines
// __SSE2__, so the core's 16-byte forms run there from the same sources.
// Each is the one simd128 instruction (or the short sequence) with the SSE2
// result for every input; the module's output is compared with the native
// module's on every test input.
#pragma once

#if !defined(__wasm_simd128__)
#error "wasm/simd/emmintrin.h is for the WebAssembly build with -msimd128"
#endif

#include <wasm_simd128.h>

#include <cstdint>

typedef v128_t __m128i;
typedef v128_t __m128;

static inline __m128i _mm_loadu_si128(const __m128i* p) {
    return wasm_v128_load(p);
}
static inline void _mm_storeu_si128(__m128i* p, __m128i v) {
    wasm_v128_store(p, v);
}
// The low 8 bytes of v.
static inline void _mm_storel_epi64(__m128i* p, __m128i v) {
    wasm_v128_store64_lane(p, v, 0);
}

static inline __m128i _mm_setzero_si128() {
    return wasm_i64x2_const(0, 0);
}
static inline __m128i _mm_set1_epi8(char b) {
    return wasm_i8x16_splat(int8_t(b));
}
static inline __m128i _mm_set1_epi16(short w) {
    return wasm_i16x8_splat(w);
}
static inline __m128i _mm_set1_epi32(int w) {
    return wasm_i32x4_splat(w);
}
// Arguments from the highest lane down, as in SSE2.
static inline __m128i _mm_set_epi32(int e3, int e2, int e1, int e0) {
    return wasm_i32x4_make(e0, e1, e2, e3);
}
static inline __m128i _mm_set_epi64x(long long e1, long long e0) {
    return wasm_i64x2_make(e0, e1);
}
static inline __m128i _mm_setr_epi8(char b0, char b1, char b2, char b3, char b4, char b5, char b6,
                                    char b7, char b8, char b9, char b10, char b11, char b12,
                                    char b13, char b14, char b15) {
    return wasm_i8x16_make(b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15);
}
static inline __m128i _mm_cvtsi32_si128(int a) {
    return wasm_i32x4_make(a, 0, 0, 0);
}

static inline __m128i _mm_or_si128(__m128i a, __m128i b) {
    return wasm_v128_or(a, b);
}
static inline __m128i _mm_and_si128(__m128i a, __m128i b) {
    return wasm_v128_and(a, b);
}
// SSE2 negates the first operand: (~a) & b.
static inline __m128i _mm_andnot_si128(__m128i a, __m128i b) {
    return wasm_v128_andnot(b, a);
}

static inline __m128i _mm_cmpeq_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_eq(a, b);
}
// Signed byte compare, as SSE2's.
static inline __m128i _mm_cmplt_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_lt(a, b);
}
static inline __m128i _mm_cmpeq_epi16(__m128i a, __m128i b) {
    return wasm_i16x8_eq(a, b);
}
static inline __m128i _mm_cmpgt_epi32(__m128i a, __m128i b) {
    return wasm_i32x4_gt(a, b);
}

// Bit k: the top bit of byte k (of 32-bit lane k for the float form).
static inline int _mm_movemask_epi8(__m128i v) {
    return int(wasm_i8x16_bitmask(v));
}
static inline __m128 _mm_castsi128_ps(__m128i v) {
    return v;
}
static inline int _mm_movemask_ps(__m128 v) {
    return int(wasm_i32x4_bitmask(v));
}

// Signed 16-bit lanes of a then b, saturated to unsigned bytes.
static inline __m128i _mm_packus_epi16(__m128i a, __m128i b) {
    return wasm_u8x16_narrow_i16x8(a, b);
}
static inline __m128i _mm_unpacklo_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
static inline __m128i _mm_unpackhi_epi8(__m128i a, __m128i b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
static inline __m128i _mm_srli_epi16(__m128i v, int n) {
    return wasm_u16x8_shr(v, uint32_t(n));
}
