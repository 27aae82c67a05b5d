// Splicing kept output with fresh output (see splice.h).
#include "render/stream/splice.h"

#include <cstdlib>

int splice_view(const OutputBuffer* kept, const OutputBuffer* stand, const OutputBuffer* fresh,
                Spliced* v) {
    uint32_t h = 0;
    uint32_t limit = stand->size < fresh->size ? stand->size : fresh->size;
    while (h < limit && stand->data[h] == fresh->data[h]) h++;
    uint32_t drop = stand->size - h;
    // Past this test the unsigned subtraction for the cut cannot wrap.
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

int splice_tail(RenderStream* s, const OutputBuffer* kept, uint32_t* given,
                const OutputBuffer* stand, const OutputBuffer* fresh, StreamResult* r) {
    if (!s->split_tail) return splice(kept, stand, fresh, &r->tail);
    Spliced v;
    if (splice_view(kept, stand, fresh, &v) != 0) return 1;
    // The head goes on only if the last one used this same counter and its bytes end at or before
    // the cut; otherwise it starts again at 0 and head_restart is set.
    uint32_t from = s->head_of == given && *given <= v.cut ? *given : 0;
    // A later extension of the kept output keeps its bytes up to the
    // stand-in's length from its end (kept_extend zeroes `given` when not),
    // so the head may grow to there. It ends on a character boundary: each
    // piece becomes a string of its own.
    uint32_t head = kept->size > stand->size ? kept->size - stand->size : 0;
    // The cut is never below from, so both clamps together leave head between the two. With kept
    // 100, stand 20 and cut 94, head starts at 80 and bytes 80 to 93 go into the tail.
    if (head > v.cut) head = v.cut;
    if (head < from) head = from;
    while (head > from && head < kept->size && (uint8_t(kept->data[head]) & 0xC0) == 0x80) head--;
    output_buffer_append(kept->data + head, v.cut - head, &r->tail);
    output_buffer_append(fresh->data + v.from, fresh->size - v.from, &r->tail);
    if (r->tail.failed) return -1;
    // The head points into the kept output without a copy, so it holds only until that buffer
    // changes.
    r->head = kept->data + from;
    r->head_size = head - from;
    r->head_restart = from == 0;
    *given = head;
    s->head_of = given;
    return 0;
}

// The source is emptied so that one buffer owns the data; the two must be different buffers.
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

int kept_tail_render(RenderStream* s, const OutputBuffer* kept, uint32_t* given,
                     const OutputBuffer* stand_in_output, const OutputBuffer* healed,
                     StreamResult* r, int* active, bool* served) {
    *served = false;
    OutputBuffer fresh = {};
    int rc = stream_render_tail_part(s, healed->data, healed->size, &fresh);
    if (rc == 0) {
        rc = splice_tail(s, kept, given, stand_in_output, &fresh, r);
        if (rc == 1) {
            *active = 0;
            // A misfit is no failure: the caller gets 0 with an empty tail and served still false.
            r->tail.size = 0;
            rc = 0;
        } else if (rc == 0) {
            *served = true;
        }
    }
    free(fresh.data);
    return rc;
}

int kept_behind_stand_in(RenderStream* s, const char* text, uint32_t size,
                         const OutputBuffer* stand_in, const OutputBuffer* stand_in_output,
                         const OutputBuffer* next, const OutputBuffer* probe, OutputBuffer* kept) {
    OutputBuffer with_next = {}, stand_next = {}, with_probe = {}, stand_probe = {};
    int rc = render_joined(s, text, size, next, &with_next);
    if (rc == 0) rc = render_joined(s, stand_in->data, stand_in->size, next, &stand_next);
    if (rc == 0) rc = splice(&with_next, &stand_next, stand_in_output, kept);
    if (rc == 0) rc = render_joined(s, text, size, probe, &with_probe);
    if (rc == 0) rc = render_joined(s, stand_in->data, stand_in->size, probe, &stand_probe);
    Spliced predicted;
    if (rc == 0) rc = splice_view(kept, stand_in_output, &stand_probe, &predicted);
    if (rc == 0) {
        // With an empty fresh part this splice reads as the whole of with_probe.
        Spliced truth = {.kept = &with_probe,
                         .cut = with_probe.size,
                         .fresh = &with_probe,
                         .from = with_probe.size};
        if (!spliced_equal(truth, predicted, 0)) rc = 1;
    }
    OutputBuffer* made[] = {&with_next, &stand_next, &with_probe, &stand_probe};
    for (OutputBuffer* b : made) free(b->data);
    return rc;
}

int kept_extend(OutputBuffer* kept, uint32_t* given, const OutputBuffer* stand,
                const OutputBuffer* fresh, const OutputBuffer* probed, KeptCheck* check) {
    *check = KeptCheck{};
    // Both cuts are taken before the kept output changes, since truth counts in its old bytes.
    Spliced grown;
    if (splice_view(kept, stand, fresh, &grown) != 0 ||
        splice_view(kept, stand, probed, &check->truth) != 0)
        return 1;
    // Only the pointer is held, so the probed output must live until kept_check has run.
    check->probed = probed;
    check->same = check->truth.cut < grown.cut ? check->truth.cut : grown.cut;
    // Copied before the append below overwrites them: with truth cut at 90 and grown at 84, same
    // is 84 and bytes 84 to 89 are saved.
    output_buffer_append(kept->data + check->same, check->truth.cut - check->same, &check->saved);
    kept->size = grown.cut;
    if (*given > grown.cut) *given = 0;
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
    // Below both cuts the two sides read the same kept bytes, so the comparison can start here.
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

// The bool is never cleared here, so it must be false before the search starts.
int note_boundary(const BoundaryVisit*, void* userdata) {
    *static_cast<bool*>(userdata) = true;
    return 1;
}
