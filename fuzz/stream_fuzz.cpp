// Fuzz target: the stream renderer. The first three bytes choose the parser
// flags, the fourth the format, heal and a tail check, the fifth the chunk
// size; the rest is the document, streamed in chunks. After end() the
// appended output must equal the whole render byte for byte (an abort
// otherwise). The stream hands its tails out split; with the tail check a
// second stream hands them out whole, and each push's tails must agree.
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

    const bool check_tails = (data[3] & 0x8) != 0;
    RenderStream s, w;
    stream_init(&s, f->entry, f->skip_bom_flag, f->separated, parse_flags, render_flags);
    stream_split_tail(&s);
    if (check_tails)
        stream_init(&w, f->entry, f->skip_bom_flag, f->separated, parse_flags, render_flags);
    OutputBuffer view = {}, head = {};
    for (uint32_t i = 0;; i += chunk) {
        StreamResult r;
        bool last = i >= n;
        uint32_t len = last ? 0 : (n - i < chunk ? n - i : chunk);
        if ((last ? stream_end(&s, &r) : stream_push(&s, text + i, len, &r)) != 0) abort();
        if (r.reset) view.size = uint32_t(r.keep_bytes);  // the output before keep stays
        output_buffer_append(r.append.data, r.append.size, &view);
        if (r.head_restart) head.size = 0;
        output_buffer_append(r.head, r.head_size, &head);
        if (check_tails) {
            StreamResult whole;
            if ((last ? stream_end(&w, &whole) : stream_push(&w, text + i, len, &whole)) != 0)
                abort();
            if (whole.tail.size != head.size + r.tail.size ||
                (head.size && memcmp(whole.tail.data, head.data, head.size) != 0) ||
                (r.tail.size && memcmp(whole.tail.data + head.size, r.tail.data, r.tail.size) != 0))
                abort();
            free(whole.append.data);
            free(whole.tail.data);
        }
        free(r.append.data);
        free(r.tail.data);
        if (last) break;
    }
    stream_free(&s);
    if (check_tails) stream_free(&w);
    free(head.data);
    OutputBuffer whole = {};
    if (f->entry(text, n, output_buffer_append, &whole, parse_flags, render_flags) != 0) abort();
    if (whole.size != view.size || (whole.size && memcmp(whole.data, view.data, whole.size) != 0))
        abort();
    free(whole.data);
    free(view.data);
    return 0;
}
