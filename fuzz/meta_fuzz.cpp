// Fuzz target: render_meta. Bytes 0-2 choose the parser flags, byte 3 the renderer flags;
// the rest is the document. Every successful render must be one valid JSON value and "\n".
#include <cstddef>
#include <cstdint>

#include "json_target.h"
#include "render/meta/meta.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return json_target_run(render_meta, data, size);
}
