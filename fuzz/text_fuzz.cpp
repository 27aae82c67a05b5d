// Fuzz target: render_text. The first three bytes choose the parser flags
// and the fourth the renderer flags; the rest is the document.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "render/common/layout.h"
#include "render/text/text.h"

static void sink(const char*, uint32_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_FLAG_BYTES || size > UINT32_MAX) return 0;
    uint32_t render_flags = fuzz_render_flags(data[3], RENDER_SKIP_BOM, 0x4);
    // The top bit lays the output out at a width of 8 to 79 columns.
    if (data[3] & 0x80) render_flags |= uint32_t(8 + data[3] % 72) << RENDER_WIDTH_SHIFT;
    render_text(reinterpret_cast<const char*>(data + FUZZ_FLAG_BYTES),
                uint32_t(size - FUZZ_FLAG_BYTES), sink, nullptr, fuzz_parse_flags(data),
                render_flags);
    return 0;
}
