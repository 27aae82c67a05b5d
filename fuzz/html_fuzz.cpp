// Fuzz target: render_html. The first four bytes choose the parser flags and
// the next byte the renderer flags; the rest is the document.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/html/html.h"

static void sink(const char*, uint32_t, void*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > UINT32_MAX) return 0;
    uint32_t parse_flags;
    memcpy(&parse_flags, data, 4);
    // Debug logging off: it only writes to stderr.
    uint32_t render_flags = (data[4] & 0x1E) | ((data[4] & 0x20) ? 0x100u : 0u);
    render_html(reinterpret_cast<const char*>(data + 5), uint32_t(size - 5), sink, nullptr,
                parse_flags, render_flags);
    return 0;
}
