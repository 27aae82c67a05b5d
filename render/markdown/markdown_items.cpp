// Markdown renderer, preserving output: a list item's padding after its
// marker as the source had it. An item's content column decides what
// belongs to it; a block the source kept out of a widely padded item (an
// indented HTML block after it, say) would fall into one padded by a
// single space.
#include <cstring>

#include "render/markdown/markdown_internal.h"

namespace {

// Columns from the line start to `p`, tabs to the next multiple of four.
uint32_t column_of(const char* line, const char* p) {
    uint32_t col = 0;
    for (const char* q = line; q < p; q++) col = *q == '\t' ? (col / 4 + 1) * 4 : col + 1;
    return col;
}

// Inserts `n` spaces at offset `at` of `b`; false when it cannot grow.
bool insert_spaces(ByteBuffer* b, uint32_t at, uint32_t n) {
    static const char spaces[] = "    ";
    uint32_t old = b->size;
    if (at > old || byte_buffer_append(b, spaces, n) != 0) return false;
    memmove(b->data + at + n, b->data + at, old - at);
    memcpy(b->data + at, spaces, n);
    return true;
}

}  // namespace

void md_item_padding(MarkdownState* s, const char* text) {
    s->item_pad_pending = 0;
    // A heading's content is collected apart: the marker has left the
    // writer's buffer.
    if (!md_in_doc(s, text) || s->in_heading) return;
    // A backslash escape's text starts at its backslash.
    if (text > s->doc && text[-1] == '\\') text--;
    // The text must follow its marker directly on the marker's line.
    const char* line = text;
    while (line > s->doc && line[-1] != '\n' && line[-1] != '\r') line--;
    const char* q = text;
    while (q > line && (q[-1] == ' ' || q[-1] == '\t')) q--;
    if (q == text || q == line) return;
    char m = q[-1];
    bool bullet = m == '-' || m == '+' || m == '*';
    bool number = (m == '.' || m == ')') && q - 1 > line && q[-2] >= '0' && q[-2] <= '9';
    if (!bullet && !number) return;
    uint32_t pad = column_of(line, text) - column_of(line, q);
    // One column is what the output has; five or more is indented code
    // behind a one-column padding.
    if (pad < 2 || pad > 4) return;
    uint32_t extra = pad - 1;
    Layout* l = &s->layout;
    uint32_t f = s->item_pad_frame;
    if (f >= l->depth || l->frames[f].kind != FRAME_ITEM) return;
    // The marker's line and the frame's continuation indent widen alike.
    uint32_t prefix_at = l->frames[f].prefix_end, blank_at = l->frames[f].blank_end;
    Writer* w = &s->out;
    // All three or none: the marker's line must be in the writer's buffer.
    if (w->position - s->item_pad_pos > w->used || extra > WRITER_BUFFER_SIZE - w->used) return;
    if (!insert_spaces(&l->prefix, prefix_at, extra)) return;
    if (!insert_spaces(&l->blank, blank_at, extra)) {
        memmove(l->prefix.data + prefix_at, l->prefix.data + prefix_at + extra,
                l->prefix.size - prefix_at - extra);
        l->prefix.size -= extra;
        return;
    }
    md_insert_at(w, s->item_pad_pos, "    ", extra);
    for (uint32_t g = f; g < l->depth; g++) {
        l->frames[g].prefix_end += extra;
        l->frames[g].blank_end += extra;
    }
    // Positions recorded after the marker moved with what followed it.
    md_shift_positions(s, s->item_pad_pos, extra);
}
