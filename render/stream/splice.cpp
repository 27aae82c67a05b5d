// Splicing kept output with fresh output (see splice.h).
#include "render/stream/splice.h"

#include <cstdlib>

#include "render/stream/open_list.h"

int splice_view(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
                Spliced* v) {
    uint32_t h = 0;
    uint32_t limit = stand->size < fresh->size ? stand->size : fresh->size;
    while (h < limit && stand->data[h] == fresh->data[h]) h++;
    uint32_t drop = stand->size - h;
    if (drop > kept->size) return 1;
    *v = Spliced{.kept = kept, .cut = kept->size - drop, .fresh = fresh, .from = h};
    return 0;
}

uint32_t spliced_size(const Spliced& v) {
    return v.cut + (v.fresh->size - v.from);
}

char spliced_at(const Spliced& v, uint32_t i) {
    return i < v.cut ? v.kept->data[i] : v.fresh->data[v.from + (i - v.cut)];
}

bool spliced_equal(const Spliced& a, const Spliced& b, uint32_t from) {
    uint32_t n = spliced_size(a);
    if (n != spliced_size(b)) return false;
    for (uint32_t i = from; i < n; i++)
        if (spliced_at(a, i) != spliced_at(b, i)) return false;
    return true;
}

int splice(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
           OutputBuffer* out) {
    Spliced v;
    if (splice_view(kept, stand, fresh, &v) != 0) return 1;
    output_buffer_append(kept->data, v.cut, out);
    output_buffer_append(fresh->data + v.from, fresh->size - v.from, out);
    return out->failed ? -1 : 0;
}

void buffer_take(OutputBuffer* to, OutputBuffer* from) {
    free(to->data);
    *to = *from;
    *from = OutputBuffer{};
}

int render_joined(RenderStream* s, const char* a, uint32_t a_size, const OutputBuffer* b,
                  OutputBuffer* out) {
    OutputBuffer input = {};
    output_buffer_append(a, a_size, &input);
    output_buffer_append(b->data, b->size, &input);
    int rc = input.failed ? -1 : stream_render_tail_part(s, input.data, input.size, out);
    free(input.data);
    return rc;
}
