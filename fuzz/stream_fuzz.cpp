// Fuzz target: the stream renderer. The first three bytes choose the parser
// flags, the fourth the format and heal, the fifth the chunk size; the rest
// is the document, streamed in chunks. After end() the appended output must
// equal the whole render byte for byte (an abort otherwise).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "heal/output.h"
#include "render/stream/formats.h"
#include "render/stream/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 20)) return 0;
    uint32_t parse_flags = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
    static const char* const names[] = {"html", "ansi", "text"};
    const StreamFormat* f = find_stream_format(names[(data[3] & 0x3) % 3]);
    uint32_t render_flags = (data[3] & 0x4) ? f->skip_bom_flag : 0;
    uint32_t chunk = 1 + data[4] % 64;
    const char* text = reinterpret_cast<const char*>(data + 5);
    uint32_t n = uint32_t(size - 5);

    RenderStream s;
    stream_init(&s, f->entry, f->skip_bom_flag, f->separated, parse_flags, render_flags);
    OutputBuffer view = {};
    for (uint32_t i = 0;; i += chunk) {
        StreamResult r;
        bool last = i >= n;
        uint32_t len = last ? 0 : (n - i < chunk ? n - i : chunk);
        if ((last ? stream_end(&s, &r) : stream_push(&s, text + i, len, &r)) != 0) abort();
        if (r.reset) view.size = uint32_t(r.keep_bytes);  // the output before keep stays
        output_buffer_append(r.append.data, r.append.size, &view);
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    stream_free(&s);
    OutputBuffer whole = {};
    if (f->entry(text, n, output_buffer_append, &whole, parse_flags, render_flags) != 0) abort();
    if (whole.size != view.size || (whole.size && memcmp(whole.data, view.data, whole.size) != 0))
        abort();
    free(whole.data);
    free(view.data);
    return 0;
}
