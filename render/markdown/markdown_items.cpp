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

namespace {

// Where the content of the container around frame `f` starts on the line
// starting at `line`, as a column, given the bytes before the item's
// marker at `m`: behind a quote marker (and the one blank it takes), at
// an enclosing item's content column, or at the line start. UINT32_MAX
// when it is not known.
uint32_t container_column(const MarkdownState* s, uint32_t f, const char* line, const char* m) {
    const char* r = m;
    while (r > line && (r[-1] == ' ' || r[-1] == '\t')) r--;
    // Right behind another item's marker and its blanks: at its content.
    if (r > line && r[-1] != '>') return column_of(line, m);
    const Layout* l = &s->layout;
    for (uint32_t g = f; g-- > 0;) {
        if (l->frames[g].kind == FRAME_QUOTE) {
            if (r == line || r[-1] != '>') return UINT32_MAX;
            uint32_t after = column_of(line, r);
            return column_of(line, m) > after ? after + 1 : after;
        }
        if (l->frames[g].kind == FRAME_ITEM)
            return g < MD_ITEM_DEPTH_MAX ? s->item_src_col[g] : UINT32_MAX;
    }
    return r == line ? 0 : UINT32_MAX;
}

// Bytes a span opener may leave between an item's marker and its first text.
bool is_opener_byte(char c) {
    return c == '*' || c == '_' || c == '~' || c == '`' || c == '[' || c == '!' || c == '<' ||
           c == '$';
}

}  // namespace

void md_item_padding(MarkdownState* s, const char* text) {
    s->item_pad_pending = 0;
    uint32_t f = s->item_pad_frame;
    if (f < MD_ITEM_DEPTH_MAX) s->item_src_col[f] = UINT32_MAX;
    // A heading's content is collected apart: the marker has left the
    // writer's buffer. Code goes on the lines after its fence, where a
    // second pass would not find it behind the marker.
    if (!md_in_doc(s, text) || s->in_heading || s->verbatim == VERBATIM_CODE) return;
    // A backslash escape's text starts at its backslash.
    if (text > s->doc && text[-1] == '\\') text--;
    // The text must follow its marker on the marker's line, behind the
    // openers of the spans it starts.
    const char* line = text;
    while (line > s->doc && line[-1] != '\n' && line[-1] != '\r') line--;
    const char* c = text;
    while (c > line && is_opener_byte(c[-1])) c--;
    const char* q = c;
    while (q > line && (q[-1] == ' ' || q[-1] == '\t')) q--;
    if (q == c || q == line) return;
    char m = q[-1];
    const char* mark = q - 1;
    bool bullet = m == '-' || m == '+' || m == '*';
    if (!bullet) {
        while (mark > line && mark[-1] >= '0' && mark[-1] <= '9') mark--;
        if ((m != '.' && m != ')') || mark == q - 1) return;
    }
    // Five or more columns after the marker are indented code behind one.
    uint32_t content = column_of(line, c);
    if (content - column_of(line, q) > 4) content = column_of(line, q) + 1;
    if (f < MD_ITEM_DEPTH_MAX) s->item_src_col[f] = content;
    uint32_t base = container_column(s, f, line, mark);
    if (base == UINT32_MAX || base > content) return;
    // The output's marker and its one space against the source's width
    // from the container's content: at most three more spaces, since five
    // after the marker would make code.
    Writer* w = &s->out;
    uint32_t written = s->item_pad_width;
    uint32_t width = content - base;
    if (width <= written) return;
    uint32_t extra = width - written > 3 ? 3 : width - written;
    Layout* l = &s->layout;
    if (f >= l->depth || l->frames[f].kind != FRAME_ITEM) return;
    // The marker's line and the frame's continuation indent widen alike.
    uint32_t prefix_at = l->frames[f].prefix_end, blank_at = l->frames[f].blank_end;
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
