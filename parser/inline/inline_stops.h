// Stop bits of the collection scan: which bytes of a stretch of text the scan
// must examine, found 32 or 16 bytes a step (AVX2, SSSE3; chosen at run
// time) or a byte at a time.
#pragma once

#include <cstdint>

enum StopSimd : uint8_t { STOP_SIMD_NONE, STOP_SIMD_SSSE3, STOP_SIMD_AVX2 };

// The bytes the scan stops at, as a table by low nibble: byte b (below 0x80)
// is a stop when bit (b >> 4) of lo[b & 15] is set, which one shuffle per
// step looks up. Bytes of 0x80 and above are never stops.
struct StopTable {
    uint8_t lo[16];
    uint8_t simd;        // StopSimd: the widest form this CPU runs
    uint8_t every_byte;  // the map marks a byte of 0x80 or above: every byte is a
                         // stop, and the scan asks the map itself
};

// Fills `table` from the mark character map.
void stop_table_init(StopTable* table, const unsigned char* map);

// Sets bit k of bits[k / 64] for each k in [0, n) where text[off + k] is a
// stop, and clears the others; (n + 63) / 64 words are written. The text
// must hold `size` readable bytes and off + n <= size.
void find_stop_bits(const StopTable* table, const char* text, uint32_t size, uint32_t off,
                    uint32_t n, uint64_t* bits);

// The forms behind find_stop_bits: a byte at a time, and the widest the
// CPU runs, or the one `simd` names when the CPU runs it (for tests). All
// give the same bits.
void find_stop_bits_bytes(const StopTable* table, const char* text, uint32_t off, uint32_t n,
                          uint64_t* bits);
void find_stop_bits_wide(const StopTable* table, const char* text, uint32_t size, uint32_t off,
                         uint32_t n, uint64_t* bits);
