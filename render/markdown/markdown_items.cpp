// Markdown renderer, preserving output: a list item's width (its marker and
// the padding after it) as the source had it. An item's content column
// decides what belongs to it; a block the source kept out of a wide item
// (an indented HTML block after it, say) would fall into a narrow one.
#include <cstring>

#include "render/markdown/markdown_internal.h"

namespace {

// Inserts `n` spaces at offset `at` of `b`; false when it cannot grow.
bool insert_spaces(ByteBuffer* b, uint32_t at, uint32_t n) {
    static const char spaces[] = "    ";
    uint32_t old = b->size;
    if (at > old || byte_buffer_append(b, spaces, n) != 0) return false;
    memmove(b->data + at + n, b->data + at, old - at);
    memcpy(b->data + at, spaces, n);
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Bytes a span opener may leave between an item's marker and its first text.
bool is_opener_byte(char c) {
    switch (c) {
        case '*':
        case '_':
        case '~':
        case '`':
        case '[':
        case '!':
        case '<':
        case '$':
            return true;
        default:
            return false;
    }
}

// An item's first line in the source: its marker [mark, after) on `line`
// and where its content starts.
struct ItemLine {
    const char* line;
    const char* mark;
    const char* after;
    const char* content;  // the first byte after the blanks behind the marker
};

// Where the content of the container around frame `f` starts on the item's
// line, as a column: behind a quote marker (and the one blank it takes),
// at an enclosing item's content column, or at the line start. UINT32_MAX
// when it is not known.
uint32_t container_column(const MarkdownState* s, uint32_t f, const ItemLine& it) {
    const char* r = it.mark;
    while (r > it.line && is_blank(r[-1])) r--;
    // Right behind another item's marker and its blanks: at its content.
    if (r > it.line && r[-1] != '>') return md_column_of(it.line, it.mark);
    const Layout* l = &s->layout;
    for (uint32_t g = f; g-- > 0;) {
        if (l->frames[g].kind == FRAME_QUOTE) {
            if (r == it.line || r[-1] != '>') return UINT32_MAX;
            uint32_t after = md_column_of(it.line, r);
            return md_column_of(it.line, it.mark) > after ? after + 1 : after;
        }
        if (l->frames[g].kind == FRAME_ITEM)
            return g < MD_ITEM_DEPTH_MAX ? s->item_src_col[g] : UINT32_MAX;
    }
    return r == it.line ? 0 : UINT32_MAX;
}

// Widens the open item to the source's width: the marker's line and the
// frame's continuation indent alike, all or none.
void widen_item(MarkdownState* s, uint32_t extra) {
    Layout* l = &s->layout;
    Writer* w = &s->out;
    uint32_t f = s->item_pad_frame;
    if (f >= l->depth || l->frames[f].kind != FRAME_ITEM) return;
    uint32_t prefix_at = l->frames[f].prefix_end, blank_at = l->frames[f].blank_end;
    // The marker's line must still be in the writer's buffer.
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

// The open item's width from its source line: the output's marker and its
// one space against the source's width from the container's content, with
// at most three more spaces (five after the marker would make code).
void take_width(MarkdownState* s, const ItemLine& it) {
    uint32_t f = s->item_pad_frame;
    s->item_scan_at = it.after;
    uint32_t after = md_column_of(it.line, it.after);
    uint32_t content = it.content ? md_column_of(it.line, it.content) : after + 1;
    // A blank or five columns after the marker: the content starts one on.
    if (content - after > 4) content = after + 1;
    if (f < MD_ITEM_DEPTH_MAX) s->item_src_col[f] = content;
    uint32_t base = container_column(s, f, it);
    if (base == UINT32_MAX || base > content) return;
    uint32_t width = content - base, written = s->item_pad_width;
    if (width > written) widen_item(s, width - written > 3 ? 3 : width - written);
}

// Reads a list marker of the list's kind (`kind`: its bullet, or its
// number's delimiter) at `p`, followed by a blank or the line end; its end,
// or null.
const char* marker_at(const char* p, const char* e, char kind) {
    if (kind == '-' || kind == '+' || kind == '*') {
        if (p >= e || *p != kind) return nullptr;
        p++;
    } else {
        const char* d = p;
        while (p < e && p - d < 10 && *p >= '0' && *p <= '9') p++;
        if (p == d || p >= e || *p != kind) return nullptr;
        p++;
    }
    return p == e || is_blank(*p) ? p : nullptr;
}

// Whether a first block of `type` can start with byte `c` (0 at the line
// end: a block on the next line).
bool block_starts_with(BlockType type, const void* detail, char c) {
    switch (type) {
        case BLOCK_QUOTE:
        case BLOCK_ALERT:
            return c == '>';
        case BLOCK_CODE: {
            char fence = detail ? static_cast<const CodeDetail*>(detail)->fence : 0;
            return fence ? c == fence : c != 0;
        }
        case BLOCK_H:
            return c != 0;
        case BLOCK_UL:
        case BLOCK_OL:
            return c == '-' || c == '+' || c == '*' || (c >= '0' && c <= '9');
        case BLOCK_HR:
            return c == '-' || c == '*' || c == '_';
        case BLOCK_DOC:
            return true;  // any: the first marker line is the item's
        default:
            return false;
    }
}

// Lines looked at for an item's marker: the few blank or textless lines
// (fences, breaks, definitions) that may stand before it.
constexpr uint32_t ITEM_SCAN_LINES = 16;

}  // namespace

void md_item_padding(MarkdownState* s, const char* text) {
    s->item_pad_pending = 0;
    uint32_t f = s->item_pad_frame;
    if (f < MD_ITEM_DEPTH_MAX) s->item_src_col[f] = UINT32_MAX;
    // A heading's content is collected apart: the marker has left the
    // writer's buffer. Code's first text is on a line after its fence.
    if (!md_in_doc(s, text) || s->in_heading || s->verbatim == VERBATIM_CODE) return;
    const char* doc = s->doc;
    // Most items of a list at the top are a bullet and a space at a line's
    // start: as wide as written.
    if (f == 1 && text - doc >= 2 && text[-1] == ' ' &&
        (text[-2] == '-' || text[-2] == '+' || text[-2] == '*') &&
        (text - 2 == doc || text[-3] == '\n' || text[-3] == '\r')) {
        s->item_src_col[f] = 2;
        s->item_scan_at = text - 1;
        return;
    }
    // A backslash escape's text starts at its backslash.
    if (text > doc && text[-1] == '\\') text--;
    // The text must follow its marker on the marker's line, behind the
    // openers of the spans it starts.
    ItemLine it;
    it.content = text;
    while (it.content > doc && is_opener_byte(it.content[-1])) it.content--;
    it.after = it.content;
    while (it.after > doc && is_blank(it.after[-1])) it.after--;
    if (it.after == it.content || it.after == doc) return;
    char m = it.after[-1];
    it.mark = it.after - 1;
    if (m != '-' && m != '+' && m != '*') {
        while (it.mark > doc && it.mark[-1] >= '0' && it.mark[-1] <= '9') it.mark--;
        if ((m != '.' && m != ')') || it.mark == it.after - 1) return;
    }
    // Most markers open their line.
    it.line = it.mark;
    while (it.line > doc && it.line[-1] != '\n' && it.line[-1] != '\r') it.line--;
    take_width(s, it);
}

namespace {

// The first block of an item, for the scan: what its first byte may be.
struct FirstBlock {
    BlockType type;
    const void* detail;
};

// Looks for the open item's marker line in the source, from behind the last
// marker read or from the line after the last source text (nothing between
// them holds text): the first line with a marker of the list's kind whose
// content `first` may start. False when none is near.
bool find_item_line(const MarkdownState* s, uint32_t f, const FirstBlock& first, ItemLine* it) {
    if (!s->doc || f == 0 || f > MD_ITEM_DEPTH_MAX) return false;
    char kind = s->list_src_marker[f - 1];
    const char* end = s->doc + s->doc_size;
    const char* p = s->item_scan_at;
    if (!p || (s->src_done && s->src_done > p)) {
        p = s->src_done ? s->src_done : s->doc;
        // (Written definitions end at a line start.)
        if (p > s->doc && p[-1] != '\n' && p[-1] != '\r') {
            while (p < end && *p != '\n' && *p != '\r') p++;
            if (p < end && *p == '\r') p++;
            if (p < end && *p == '\n') p++;
        }
    }
    for (uint32_t n = 0; p < end && n < ITEM_SCAN_LINES; n++) {
        const char* line = p;
        while (line > s->doc && line[-1] != '\n' && line[-1] != '\r') line--;
        const char* e = p;
        while (e < end && *e != '\n' && *e != '\r') e++;
        const char* q = p;
        while (q < e && (is_blank(*q) || *q == '>')) q++;
        const char* after = marker_at(q, e, kind);
        if (after) {
            const char* c = after;
            while (c < e && is_blank(*c)) c++;
            if (block_starts_with(first.type, first.detail, c < e ? *c : 0)) {
                *it = ItemLine{
                    .line = line, .mark = q, .after = after, .content = c < e ? c : nullptr};
                return true;
            }
        }
        p = e;
        if (p < end && *p == '\r') p++;
        if (p < end && *p == '\n') p++;
    }
    return false;
}

}  // namespace

void md_item_padding_block(MarkdownState* s, BlockType type, const void* detail) {
    s->item_pad_pending = 0;
    uint32_t f = s->item_pad_frame;
    if (f < MD_ITEM_DEPTH_MAX) s->item_src_col[f] = UINT32_MAX;
    ItemLine it;
    if (find_item_line(s, f, FirstBlock{type, detail}, &it)) take_width(s, it);
}

bool md_item_marker_is(MarkdownState* s, const char* mark) {
    ItemLine it;
    if (!find_item_line(s, s->layout.depth - 1, FirstBlock{BLOCK_DOC, nullptr}, &it) ||
        it.mark != mark)
        return false;
    // The definitions are its first content: its width is known.
    if (s->item_pad_pending) {
        s->item_pad_pending = 0;
        take_width(s, it);
    }
    return true;
}
