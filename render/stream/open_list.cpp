// The open tail as one top-level list. Its complete items (those whose
// successor has started) can change only through the list's looseness or
// a link reference definition, so their output is kept. The last item is
// rendered behind a stand-in: a one-item list with the same marker, the
// number before the last item's and the same looseness, which leaves the
// renderer where the kept items leave it; the stand-in's output is then
// swapped for the kept one. The text from the last item on is read as a
// document of its own, as the tail after the final text is.
#include "render/stream/open_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "heal/heal_buffer.h"
#include "render/stream/holdback.h"
#include "render/stream/splice.h"

namespace {

// The largest list item number (nine digits).
constexpr uint32_t kMaxNumber = 999999999u;

struct Marker {
    uint32_t indent;  // spaces before it
    int ordered;
    char mark;        // the bullet, or the ordered delimiter
    uint32_t number;  // ordered: its number
};

// Reads the list marker starting the line at t[line]: up to three spaces,
// a bullet or one to nine digits and a delimiter, then a blank or the line end.
bool read_marker(const char* t, uint32_t size, uint32_t line, Marker* m) {
    uint32_t i = line;
    while (i < size && t[i] == ' ' && i - line < 3) i++;
    *m = Marker{.indent = i - line, .ordered = 0, .mark = 0, .number = 0};
    if (i < size && (t[i] == '-' || t[i] == '+' || t[i] == '*')) {
        m->mark = t[i++];
    } else {
        uint32_t d = i;
        while (d < size && d - i < 10 && t[d] >= '0' && t[d] <= '9') {
            m->number = m->number * 10 + uint32_t(t[d] - '0');
            d++;
        }
        if (d == i || d - i > 9 || d >= size || (t[d] != '.' && t[d] != ')')) return false;
        m->ordered = 1;
        m->mark = t[d];
        i = d + 1;
    }
    return i == size || t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r';
}

// The line before t[at] (a line start) holds only blanks.
bool blank_line_before(const char* t, uint32_t at) {
    if (at == 0) return false;
    uint32_t p = at - 1;  // its line break
    if (p > 0 && t[p] == '\n' && t[p - 1] == '\r') p--;
    while (p > 0 && t[p - 1] != '\n' && t[p - 1] != '\r') {
        if (t[p - 1] != ' ' && t[p - 1] != '\t') return false;
        p--;
    }
    return true;
}

// Text that keeps the list from being kept: a link reference definition
// (it may reach other items and change them), a line break that is a lone
// "\r" (fence_open_at counts such lines as one, so its count over parts
// would not add up).
bool unkeepable(const char* t, uint32_t size) {
    for (uint32_t i = 0; i + 1 < size; i++) {
        if (t[i] == ']' && t[i + 1] == ':') return true;
        if (t[i] == '\r' && t[i + 1] != '\n') return true;
    }
    return size > 0 && t[size - 1] == '\r';
}

void append_spaces(OutputBuffer* b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) output_buffer_append(" ", 1, b);
}

// The marker of an item numbered `number` (ordered lists), as text.
uint32_t marker_text(const OpenListTail* t, uint32_t number, char* out) {
    if (!t->ordered) {
        out[0] = t->mark;
        return 1;
    }
    return uint32_t(snprintf(out, 16, "%u%c", number, t->mark));
}

// The stand-in for the kept items before an item with `indent` spaces: one
// item numbered as the last kept one, with two paragraphs when the list is
// loose.
void stand_in_text(const OpenListTail* t, uint32_t indent, OutputBuffer* out) {
    char m[16];
    uint32_t n = marker_text(t, t->start + t->items - 1, m);
    out->size = 0;
    out->failed = 0;
    append_spaces(out, indent);
    output_buffer_append(m, n, out);
    output_buffer_append(" x\n", 3, out);
    if (t->loose) {
        output_buffer_append("\n", 1, out);
        append_spaces(out, indent + n + 1);
        output_buffer_append("x\n", 2, out);
    }
}

// An item after the kept ones, standing for the last item while the kept
// output is made and checked. No blank line goes before it: after items
// that end inside a fence it would be code.
void next_item_text(const OpenListTail* t, uint32_t indent, const char* line, OutputBuffer* out) {
    char m[16];
    uint32_t n = marker_text(t, 1, m);
    append_spaces(out, indent);
    output_buffer_append(m, n, out);
    output_buffer_append(line, uint32_t(strlen(line)), out);
}

// Two items that follow the kept ones in the checks: a probe rendered
// after the kept items must come out as after the stand-in.
constexpr const char* kNextItem = " x\n";
constexpr const char* kProbeItem = " y *z*\n";

// Makes the stand-in for the last item at t->last_item and its output.
// Returns 0, 1 when no stand-in fits, -1 on failure.
int make_stand_in(RenderStream* s) {
    OpenListTail* t = &s->open_list;
    Marker m;
    if (!read_marker(s->text.data, s->text.size, t->last_item, &m) || m.ordered != t->ordered ||
        m.mark != t->mark)
        return 1;
    if (t->ordered && uint64_t(t->start) + t->items - 1 > kMaxNumber) return 1;
    stand_in_text(t, m.indent, &t->stand_in);
    t->stand_in_output.size = 0;
    t->stand_in_output.failed = 0;
    if (t->stand_in.failed) return -1;
    return stream_render_tail_part(s, t->stand_in.data, t->stand_in.size, &t->stand_in_output);
}

// Adds the complete items text[last_item, last_item + size) to the kept
// ones (`count` of them; `loose`: the list is loose with them), checking
// that an item after them renders as after the new stand-in.
// Returns 0 (t->active 0 when they cannot be kept), or -1 on failure.
int absorb(RenderStream* s, uint32_t size, uint32_t count, bool loose) {
    OpenListTail* t = &s->open_list;
    const char* text = s->text.data + t->last_item;
    Marker next;
    if (unkeepable(text, size) || (loose && !t->loose) ||
        !read_marker(s->text.data, s->text.size, t->last_item + size, &next)) {
        t->force_loose = t->force_loose || loose;
        t->active = 0;
        return 0;
    }
    OutputBuffer probe = {}, items = {}, fresh = {}, probed = {}, after = {};
    OutputBuffer old_stand = t->stand_in_output;  // the check needs it after the new one is made
    t->stand_in_output = OutputBuffer{};
    next_item_text(t, next.indent, kProbeItem, &probe);
    output_buffer_append(t->stand_in.data, t->stand_in.size, &items);
    output_buffer_append(text, size, &items);
    int rc = probe.failed || items.failed ? -1 : 0;
    if (rc == 0) rc = stream_render_tail_part(s, items.data, items.size, &fresh);
    if (rc == 0) rc = render_joined(s, items.data, items.size, &probe, &probed);
    // `truth`: what a probe item after the new items renders as, read
    // from the old kept output; `kept`: the new kept output.
    KeptCheck check = {};
    if (rc == 0) rc = kept_extend(&t->output, &t->given, &old_stand, &fresh, &probed, &check);
    if (rc == 0) {
        t->fence_odd ^= fence_open_at(text, size, size) ? 1 : 0;
        t->last_item += size;
        t->items += count;
        rc = make_stand_in(s);
    }
    if (rc == 0) rc = render_joined(s, t->stand_in.data, t->stand_in.size, &probe, &after);
    if (rc == 0) rc = kept_check(&t->output, &t->stand_in_output, &after, &check);
    free(check.saved.data);
    if (rc == 1) {
        t->active = 0;
        rc = 0;
    }
    OutputBuffer* made[] = {&old_stand, &probe, &items, &fresh, &probed, &after};
    for (OutputBuffer* b : made) free(b->data);
    return rc;
}

}  // namespace

int open_list_tail(RenderStream* s, StreamResult* r, int* done) {
    *done = 0;
    OpenListTail* t = &s->open_list;
    if (!t->active || t->tail_start != s->final_end) {
        t->active = 0;
        return 0;
    }
    // The text from the last item on, read as a document: no boundary in
    // it means none in the tail, the kept items being inside the list.
    uint32_t flags = s->parse_flags & ~uint32_t(PARSE_FRONTMATTER);
    OpenList list;
    bool found = false;
    uint32_t size = s->text.size - t->last_item;
    s->work += size;
    int rc = find_block_boundaries(s->text.data + t->last_item, size, flags, note_boundary, &found,
                                   &list);
    if (rc < 0) return -1;
    if (found || !list.open) {
        t->active = 0;
        return 0;
    }
    if (list.items > 1 && absorb(s, list.last_item, list.items - 1, list.loose) != 0) return -1;
    if (!t->active) return 0;
    const char* last = s->text.data + t->last_item;
    size = s->text.size - t->last_item;
    uint32_t keep = stream_hold_back(last, size, t->fence_odd != 0);
    if (unkeepable(last, keep)) {
        t->active = 0;
        return 0;
    }
    OutputBuffer input = {}, healed = {};
    output_buffer_append(t->stand_in.data, t->stand_in.size, &input);
    output_buffer_append(last, keep, &input);
    rc = input.failed ? -1 : stream_heal_tail(s, input.data, input.size, &healed);
    // Heal leaves the text before the end as it was: the stand-in and the
    // item's first line (complete) come back unchanged, or the tail is
    // rendered whole.
    const char* line_end = static_cast<const char*>(memchr(last, '\n', keep));
    uint32_t first = line_end ? uint32_t(line_end - last) + 1 : keep;
    bool fits = rc == 0 && healed.size >= t->stand_in.size + first &&
                memcmp(healed.data, input.data, t->stand_in.size + first) == 0;
    OpenList shown = {};
    if (fits) {
        s->work += healed.size;
        rc = find_first_list(healed.data, healed.size, flags, &shown);
    }
    if (rc == 0 && fits &&
        (!shown.open || shown.items < 2 || (shown.loose != 0) != (t->loose != 0))) {
        // The last item made the list loose: the kept items change.
        if (shown.loose && !t->loose) {
            t->force_loose = 1;
            t->active = 0;
        }
        fits = false;
    }
    bool served = false;
    if (rc == 0 && fits)
        rc = kept_tail_render(s, &t->output, &t->given, &t->stand_in_output, &healed, r, &t->active,
                              &served);
    if (served) {
        s->shown_end = t->last_item + keep;
        *done = 1;
    }
    free(input.data);
    free(healed.data);
    return rc;
}

int open_list_keep(RenderStream* s, const OpenList* list, uint32_t from) {
    OpenListTail* t = &s->open_list;
    if (t->tail_start != s->final_end) {
        t->force_loose = 0;
        t->refused_item = 0;
    }
    if (s->carry_ids || s->ended || !list->open || list->items < 2 ||
        from + list->start != s->final_end || (t->active && t->tail_start == s->final_end))
        return 0;
    uint32_t start = s->final_end;
    uint32_t last_item = from + list->last_item;
    if (last_item - start < KEPT_TAIL_FROM) return 0;
    if (t->tail_start == start && t->refused_item == last_item) return 0;
    t->tail_start = start;
    t->refused_item = last_item;
    const char* text = s->text.data;
    Marker first, last;
    if (!read_marker(text, s->text.size, start, &first) ||
        !read_marker(text, s->text.size, last_item, &last) ||
        unkeepable(text + start, last_item - start))
        return 0;
    t->last_item = last_item;
    t->items = list->items - 1;
    t->start = first.number;
    t->ordered = first.ordered;
    t->mark = first.mark;
    t->loose = list->loose || t->force_loose || blank_line_before(text, last_item);
    t->fence_odd = fence_open_at(text + start, last_item - start, last_item - start) ? 1 : 0;
    int rc = make_stand_in(s);
    if (rc != 0) return rc < 0 ? -1 : 0;
    // The kept output: the kept items followed by a next item, with the
    // next item's output swapped for the close the stand-in's output ends
    // in (the same splice, the other way round). A probe item then checks
    // that the stand-in leaves the renderer where the kept items do.
    OutputBuffer next = {}, probe = {}, joined_text = {}, kept = {};
    next_item_text(t, last.indent, kNextItem, &next);
    next_item_text(t, last.indent, kProbeItem, &probe);
    rc = next.failed || probe.failed ? -1 : 0;
    const char* items = text + start;
    uint32_t size = last_item - start;
    if (rc == 0) {
        // The kept items and the next one must make the list as loose as
        // the whole list is (not so while the last item alone loosens it).
        OpenList joined;
        output_buffer_append(items, size, &joined_text);
        output_buffer_append(next.data, next.size, &joined_text);
        s->work += joined_text.size;
        rc = joined_text.failed
                 ? -1
                 : find_first_list(joined_text.data, joined_text.size,
                                   s->parse_flags & ~uint32_t(PARSE_FRONTMATTER), &joined);
        if (rc == 0 && (joined.loose != 0) != (t->loose != 0)) rc = 1;
    }
    if (rc == 0)
        rc = kept_behind_stand_in(s, items, size, &t->stand_in, &t->stand_in_output, &next, &probe,
                                  &kept);
    if (rc == 0) {
        buffer_take(&t->output, &kept);
        t->given = 0;
        t->active = 1;
    } else if (rc == 1) {
        rc = 0;
    }
    OutputBuffer* made[] = {&next, &probe, &joined_text, &kept};
    for (OutputBuffer* b : made) free(b->data);
    return rc;
}

void open_list_free(OpenListTail* t) {
    free(t->output.data);
    free(t->stand_in.data);
    free(t->stand_in_output.data);
    *t = OpenListTail{};
}
