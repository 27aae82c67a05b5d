// What the render fuzz targets share: how the leading bytes choose the flags,
// and where the document starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/common/entry.h"

// Bytes 0-2 are the parser flags, byte 3 the renderer flags; the document follows.
constexpr size_t FUZZ_FLAG_BYTES = 4;

inline uint32_t fuzz_parse_flags(const uint8_t* data) {
    return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
}

// The renderer flags byte: the bits in `kept` are the renderer's own bits as
// they stand, `heal_bit` selects RENDER_HEAL. Bit 0 (debug logging) is never
// kept: it only writes to stderr.
inline uint32_t fuzz_render_flags(uint8_t byte, uint32_t kept, uint8_t heal_bit) {
    return (byte & kept & ~uint32_t(RENDER_DEBUG)) |
           ((byte & heal_bit) ? uint32_t(RENDER_HEAL) : 0u);
}
