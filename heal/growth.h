// The growth rules of the growable byte blocks of heal, the renderers and
// the binding, each written once. All arithmetic is 64-bit and the result
// is capped at 4 GiB - 1, so a capacity never wraps; a caller whose need
// passes the cap fails as if the allocation had failed.
#pragma once

#include <cstdint>

// Growth of a block holding `capacity` bytes that must take `n` more:
// capacity + n + capacity / 2 + `slack`, capped at UINT32_MAX.
constexpr uint32_t grown_capacity(uint32_t capacity, uint32_t n, uint32_t slack) {
    uint64_t want = uint64_t(capacity) + n + capacity / 2 + slack;
    return want > UINT32_MAX ? UINT32_MAX : uint32_t(want);
}

// Byte buffers (the heal text, the renderers' ByteBuffer): slack 64.
constexpr uint32_t BYTE_BUFFER_SLACK = 64;
constexpr uint32_t grown_byte_capacity(uint32_t capacity, uint32_t n) {
    return grown_capacity(capacity, n, BYTE_BUFFER_SLACK);
}

// Output buffers (OutputBuffer: the binding's result, a renderer's
// heal-first text): slack 256, as output arrives in many small pieces.
constexpr uint32_t OUTPUT_BUFFER_SLACK = 256;
constexpr uint32_t grown_output_capacity(uint32_t capacity, uint32_t n) {
    return grown_capacity(capacity, n, OUTPUT_BUFFER_SLACK);
}

static_assert(grown_output_capacity(0, 10) == 266);
static_assert(grown_byte_capacity(UINT32_MAX - 4, 8) == UINT32_MAX);
