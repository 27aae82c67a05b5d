// The body of the fuzz targets of the JSON renderers: every successful render
// is one valid JSON value and "\n"; a failed one writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "json_check.h"

inline void json_target_append(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

// Byte 3 keeps RENDER_SKIP_BOM; its bit 0x4 selects RENDER_HEAL.
inline int json_target_run(RenderEntry entry, const uint8_t* data, size_t size) {
    if (size < FUZZ_FLAG_BYTES || size > UINT32_MAX) return 0;
    uint32_t render_flags = fuzz_render_flags(data[3], RENDER_SKIP_BOM, 0x4);
    std::string out;
    int rc = entry(reinterpret_cast<const char*>(data + FUZZ_FLAG_BYTES),
                   uint32_t(size - FUZZ_FLAG_BYTES), json_target_append, &out,
                   fuzz_parse_flags(data), render_flags);
    if (rc == 0 && !json_check::is_json_line(out.data(), out.size())) abort();
    if (rc != 0 && !out.empty()) abort();  // a failed render writes nothing
    return 0;
}
