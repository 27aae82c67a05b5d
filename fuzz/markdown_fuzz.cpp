// Fuzz target: render_markdown. The first three bytes choose the parser flags
// and the fourth the renderer flags (byte-order mark, preserve, heal); the
// rest is the document.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "render/markdown/markdown.h"

static void sink(const char*, uint32_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < FUZZ_FLAG_BYTES || size > UINT32_MAX) return 0;
    uint32_t render_flags =
        fuzz_render_flags(data[3], uint32_t(RENDER_SKIP_BOM) | MARKDOWN_PRESERVE, 0x8);
    render_markdown(reinterpret_cast<const char*>(data + FUZZ_FLAG_BYTES),
                    uint32_t(size - FUZZ_FLAG_BYTES), sink, nullptr, fuzz_parse_flags(data),
                    render_flags);
    return 0;
}
