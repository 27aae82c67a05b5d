// Fuzz target: render_text. The first three bytes choose the parser flags
// and the fourth the renderer flags; the rest is the document.
#include <cstddef>
#include <cstdint>

#include "render/text/text.h"

static void sink(const char*, uint32_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > UINT32_MAX) return 0;
    uint32_t parse_flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    // Bit 0 (debug logging) stays off: it only writes to stderr.
    uint32_t render_flags = (data[3] & 0x2) | ((data[3] & 0x4) ? uint32_t(RENDER_HEAL) : 0u);
    render_text(reinterpret_cast<const char*>(data + 4), uint32_t(size - 4), sink, nullptr,
                parse_flags, render_flags);
    return 0;
}
