// Fuzz target: render_meta. Bytes 0-2 choose the parser flags, byte 3 the renderer flags;
// the rest is the document. Every successful render must be one valid JSON value and "\n".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json_check.h"
#include "render/common/entry.h"
#include "render/meta/meta.h"

static void append(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > UINT32_MAX) return 0;
    uint32_t parse_flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    // Debug logging stays off: it only writes to stderr.
    uint32_t render_flags =
        (data[3] & RENDER_SKIP_BOM) | ((data[3] & 0x4) ? uint32_t(RENDER_HEAL) : 0u);
    std::string out;
    int rc = render_meta(reinterpret_cast<const char*>(data + 4), uint32_t(size - 4), append, &out,
                         parse_flags, render_flags);
    if (rc == 0 && !json_check::is_json_line(out.data(), out.size())) abort();
    if (rc != 0 && !out.empty()) abort();  // a failed render writes nothing
    return 0;
}
