// Splicing kept output with fresh output (see splice.h).
#include "render/stream/splice.h"

#include <cstdlib>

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

int kept_extend(OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
                const OutputBuffer* probed, KeptCheck* check) {
    *check = KeptCheck{};
    Spliced grown;
    if (splice_view(kept, stand, fresh, &grown) != 0 ||
        splice_view(kept, stand, probed, &check->truth) != 0)
        return 1;
    check->probed = probed;
    check->same = check->truth.cut < grown.cut ? check->truth.cut : grown.cut;
    output_buffer_append(kept->data + check->same, check->truth.cut - check->same, &check->saved);
    kept->size = grown.cut;
    output_buffer_append(fresh->data + grown.from, fresh->size - grown.from, kept);
    return check->saved.failed || kept->failed ? -1 : 0;
}

int kept_check(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* after,
               KeptCheck* check) {
    Spliced predicted;
    int rc = splice_view(kept, stand, after, &predicted);
    const Spliced& truth = check->truth;
    uint32_t n = truth.cut + (check->probed->size - truth.from);
    bool equal = rc == 0 && n == spliced_size(predicted);
    uint32_t same = check->same;
    uint32_t from = predicted.cut < same ? predicted.cut : same;
    for (uint32_t i = from; i < n && equal; i++) {
        char c = i < same        ? kept->data[i]
                 : i < truth.cut ? check->saved.data[i - same]
                                 : check->probed->data[truth.from + (i - truth.cut)];
        equal = c == spliced_at(predicted, i);
    }
    free(check->saved.data);
    check->saved = OutputBuffer{};
    return equal ? 0 : 1;
}

int note_boundary(const BoundaryVisit*, void* userdata) {
    *static_cast<bool*>(userdata) = true;
    return 1;
}
