// Fuzz target: parse_markdown into the validating recording sink. The first
// three bytes choose the parser flags, the fourth (when non-zero) makes one
// callback stop the parse; the rest is the document. A contract violation
// traps.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > UINT32_MAX) return 0;
    SinkOptions options;
    options.record = false;
    options.flags = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16) &
                    (0xFFF7Fu | PARSE_SOURCE_POSITIONS | PARSE_FOOTNOTES);
    if (data[3]) {
        options.stop_at = data[3] * 3;
        options.stop_value = (data[3] & 1) ? -1 : 1;
    }
    RecordingSink sink;
    sink_parse(&sink, reinterpret_cast<const char*>(data + 4), uint32_t(size - 4), options);
    if (!sink.errors.empty()) {
        fprintf(stderr, "contract violation: %s\n", sink.errors[0].c_str());
        __builtin_trap();
    }
    return 0;
}
