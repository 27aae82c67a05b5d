// Markdown renderer entry and block callbacks: ATX headings, "-" bullets,
// numbered items, fences long enough for their code, pipe tables, alerts
// and components as tags; with MARKDOWN_PRESERVE raw HTML, front matter,
// components, templates and multi-line setext headings in their own syntax.
#include "render/markdown/markdown.h"

#include <strings.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "render/common/detail.h"
#include "render/common/escape.h"
#include "render/markdown/markdown_internal.h"

namespace {

// The parser hands each callback the render's one MarkdownState as an untyped pointer. Enter and
// leave callbacks share it: enter opens layout frames and sets flags, leave reads them back to
// finish the block, so the two must come in matched, nested pairs.
MarkdownState* state_of(void* userdata) {
    return static_cast<MarkdownState*>(userdata);
}

void list_enter(MarkdownState* s, BlockType type, const void* detail) {
    Layout* l = &s->layout;
    // A list right after a list of the same kind would merge with it when
    // read back; the other marker keeps them apart.
    bool ordered = type == BLOCK_OL;
    char marker = ordered ? '.' : '-';
    if (s->sibling_list_depth == l->depth && s->sibling_marker == marker)
        marker = ordered ? ')' : '*';
    s->sibling_list_depth = UINT32_MAX;
    LayoutFrame* f = layout_list_enter(l, type, detail);
    if (f) f->marker = marker;
    if (f && s->preserve && l->depth <= MD_ITEM_DEPTH_MAX)
        s->list_src_marker[l->depth - 1] = ordered ? detail_or_zero<OlDetail>(detail)->delimiter
                                                   : detail_or_zero<UlDetail>(detail)->marker;
}

void list_leave(MarkdownState* s) {
    Layout* l = &s->layout;
    LayoutFrame* f = layout_top(l);
    char marker = f && f->kind == FRAME_LIST ? f->marker : 0;
    layout_container_end(l);
    if (s->preserve) md_refs_popped(s);
    s->sibling_list_depth = l->depth;
    s->sibling_marker = marker;
}

// "- ", "7. " or "7) ", a task box after it; continuation lines are indented
// by the marker's width, so they stay inside the item when read back.
void item_enter(MarkdownState* s, const LiDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    LayoutFrame* list = layout_list(l);
    char marker = list && list->marker ? list->marker : '-';
    uint32_t width = 2;
    if (list && list->ordered) {
        uint32_t before = s->out.position;
        writer_u32(&s->out, layout_take_number(l));
        char tail[2] = {marker, ' '};
        writer_put(&s->out, tail, 2);
        width = s->out.position - before;
    } else {
        char head[2] = {marker, ' '};
        writer_put(&s->out, head, 2);
    }
    if (d->task)
        writer_put(&s->out, d->task_char == 'x' || d->task_char == 'X' ? "[x] " : "[ ] ", 4);
    static const char spaces[] = "            ";  // a number has at most 10 digits
    // A chunk of definitions placed after the last leaf must now stand in
    // the item before the first one opened since, or the list would go on
    // past it (items after that one come after the chunk).
    // (A list opened since the gap, with no leaf yet, is like a leaf with
    // no text: the chunk goes before it, in the containers around it.)
    if (s->preserve && !s->gap_item_seen) {
        s->gap_item_seen = 1;
        uint32_t level = l->depth - 1 >= s->gap_pop_depth ? s->gap_pop_depth : l->depth + 1;
        s->gap_behind = 1;
        if (s->gap_min_level < level) s->gap_min_level = level;
    }
    if (s->preserve && !d->task) {
        s->item_pad_pending = 1;
        s->item_pad_pos = s->out.position;
        s->item_pad_frame = l->depth;
        s->item_pad_width = width;
        if (l->depth < MD_ITEM_DEPTH_MAX) s->item_src_col[l->depth] = UINT32_MAX;
    }
    layout_item_open(l, spaces, width, spaces, width);
    if (s->preserve && s->chunk_next < s->chunk_count) md_refs_item_enter(s);
}

// Longest run of `c` opening a line (after up to three spaces) in code.
uint32_t longest_fence_run(const char* p, uint32_t n, char c, bool tabs) {
    uint32_t best = 0, i = 0;
    while (i < n) {
        uint32_t j = i, indent = 0;
        // A tab may count as less than four columns behind a container marker.
        while (j < n && (p[j] == ' ' || (tabs && p[j] == '\t')) && indent < 3) j++, indent++;
        uint32_t run = 0;
        while (j < n && p[j] == c) j++, run++;
        if (run > best) best = run;
        const char* nl = static_cast<const char*>(memchr(p + j, '\n', n - j));
        if (!nl) break;
        i = uint32_t(nl - p) + 1;
    }
    return best;
}

// An absent string has null data, which must not reach memchr.
bool attr_has(const AttrString* a, char c) {
    return a->data && memchr(a->data, c, a->size) != nullptr;
}

void write_fence(Writer* w, char c, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) writer_byte(w, c);
}

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool starts_with_tag(const char* p, const char* end, const char* name, uint32_t n) {
    if (uint32_t(end - p) < n + 1 || p[0] != '<' || strncasecmp(p + 1, name, n) != 0) return false;
    const char* q = p + 1 + n;
    return q == end || *q == ' ' || *q == '\t' || *q == '>' || *q == '\n' || *q == '\r';
}

bool has_text(const char* p, const char* end, const char* needle, uint32_t n, bool fold) {
    if (fold) {
        for (; uint32_t(end - p) >= n; p++)
            if (strncasecmp(p, needle, n) == 0) return true;
        return false;
    }
    while (uint32_t(end - p) >= n) {
        const char* q = static_cast<const char*>(memchr(p, needle[0], size_t(end - p) - n + 1));
        if (!q) return false;
        if (memcmp(q, needle, n) == 0) return true;
        p = q + 1;
    }
    return false;
}

// An HTML block's raw-text opener ("<pre", "<script", "<style",
// "<textarea") and its closer, or null.
const char* raw_closer(const char* p, const char* end, uint32_t* size) {
    switch (p[1] | 0x20) {
        case 'p':
            *size = 5;
            return starts_with_tag(p, end, "pre", 3) ? "</pre" : nullptr;
        case 's':
            if (starts_with_tag(p, end, "script", 6)) {
                *size = 8;
                return "</script";
            }
            *size = 7;
            return starts_with_tag(p, end, "style", 5) ? "</style" : nullptr;
        case 't':
            *size = 10;
            return starts_with_tag(p, end, "textarea", 8) ? "</textarea" : nullptr;
        default:
            return nullptr;
    }
}

// Whether a raw HTML block of lines [p, p + n) runs on past a blank line
// when read back: a block opened by "<pre", "<script", "<style",
// "<textarea", "<!--", "<?", "<!" or "<![CDATA[" whose end marker its last
// line does not hold (it ended with its container).
bool html_open_ended(const char* p, uint32_t n) {
    const char* end = p + n;
    while (p < end && *p == ' ') p++;
    if (end - p < 2 || *p != '<') return false;
    const char* last = end;
    if (last > p && last[-1] == '\n') last--;
    while (last > p && last[-1] != '\n') last--;
    if (p[1] == '!') {
        if (end - p >= 4 && memcmp(p, "<!--", 4) == 0) return !has_text(last, end, "-->", 3, false);
        if (end - p >= 9 && memcmp(p, "<![CDATA[", 9) == 0)
            return !has_text(last, end, "]]>", 3, false);
        return end - p >= 3 && is_alpha(p[2]) && !has_text(last, end, ">", 1, false);
    }
    if (p[1] == '?') return !has_text(last, end, "?>", 2, false);
    uint32_t size = 0;
    const char* closer = raw_closer(p, end, &size);
    return closer && !has_text(last, end, closer, size, true);
}

bool is_leaf(BlockType type) {
    switch (type) {
        case BLOCK_HR:
        case BLOCK_H:
        case BLOCK_CODE:
        case BLOCK_HTML:
        case BLOCK_P:
        case BLOCK_TH:
        case BLOCK_TD:
        case BLOCK_FRONTMATTER:
            return true;
        default:
            return false;
    }
}

uint32_t quote_count(const Layout* l) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < l->depth; i++) n += l->frames[i].kind == FRAME_QUOTE;
    return n;
}

// Whether the top frame (a quote) is in an item of a tight list, directly
// or through loose items: a block after it may then follow it with no
// blank line between.
bool in_tight_item(const Layout* l) {
    for (uint32_t g = l->depth - 1; g-- > 1;) {
        const LayoutFrame* item = &l->frames[g];
        if (item->kind != FRAME_ITEM) return false;
        const LayoutFrame* list = &l->frames[g - 1];
        if (list->kind == FRAME_LIST && list->tight) return true;
        g--;
    }
    return false;
}

void verbatim_end(MarkdownState* s) {
    layout_lines_end(&s->layout);
    s->in_code_block = 0;
    s->verbatim = VERBATIM_NONE;
    s->code.size = 0;
}

// Writes the collected lines of a verbatim block, each behind the prefix
// (the first one only when `prefix_first` is set: otherwise the line it
// starts on is already open).
void write_lines(MarkdownState* s, bool prefix_first) {
    Layout* l = &s->layout;
    const char* p = s->code.data;
    uint32_t n = s->code.size, i = 0;
    // Without a container the lines go out as they came.
    if (l->prefix.size == 0) {
        writer_put(&s->out, p, n);
        if (n && p[n - 1] != '\n') writer_byte(&s->out, '\n');
        return;
    }
    while (i < n) {
        const char* nl = static_cast<const char*>(memchr(p + i, '\n', n - i));
        uint32_t end = nl ? uint32_t(nl - p) : n;
        if (i == 0 && !prefix_first) {
            writer_put(&s->out, p, end);
        } else if (end == i) {
            // An empty line keeps the quote markers (or the quote would end).
            writer_put(&s->out, l->prefix.data, layout_prefix_trimmed(l));
        } else {
            layout_code_line(l, p + i, end - i);
        }
        writer_byte(&s->out, '\n');
        i = end + 1;
    }
}

// The whole block is written on leave, when its content is known: the fence
// must be longer than any fence-like line inside.
void code_leave(MarkdownState* s, const CodeDetail* d) {
    Layout* l = &s->layout;
    char c = d->fence == '~' ? '~' : '`';
    // A backtick fence cannot carry an info string holding a backtick.
    if (c == '`' && attr_has(&d->info, '`')) c = '~';
    uint32_t run = longest_fence_run(s->code.data, s->code.size, c, s->preserve);
    uint32_t len = run >= 3 ? run + 1 : 3;
    layout_block_start(l, 1, 1);
    write_fence(&s->out, c, len);
    // An info string starting with the fence byte would lengthen the fence.
    if (s->preserve && d->info.size && d->info.data[0] == c) writer_byte(&s->out, ' ');
    if (s->preserve)
        md_attr_escaped(s, &d->info, 0);
    else
        write_attr_string(&s->out, &d->info, write_plain, 0);
    writer_byte(&s->out, '\n');
    write_lines(s, true);
    layout_code_line(l, "", 0);
    write_fence(&s->out, c, len);
    writer_byte(&s->out, '\n');
    verbatim_end(s);
    if (s->preserve) md_refs_leaf_end(s);
}

// Columns of blanks at the start of [p, p + n) when it starts at column `col`.
uint32_t indent_at(const char* p, uint32_t n, uint32_t col) {
    uint32_t c = col;
    for (uint32_t i = 0; i < n && (p[i] == ' ' || p[i] == '\t'); i++)
        c = p[i] == '\t' ? (c / 4 + 1) * 4 : c + 1;
    return c - col;
}

// A raw HTML line opening with a tab behind quote markers: the tab's width
// depends on its column, and where the output's markers put it four wide it
// would make indented code. Spaces before the innermost ">" (at most three
// are allowed there) move it to a column where it is narrower, as the
// source had it.
void narrow_leading_tab(MarkdownState* s) {
    const char* p = s->code.data;
    uint32_t n = s->code.size;
    if (!n || (p[0] != ' ' && p[0] != '\t') || s->layout.line == LINE_MARKER) return;
    uint32_t lead = 0;
    while (lead < n && p[lead] == ' ') lead++;
    if (lead >= n || p[lead] != '\t') return;
    Writer* w = &s->out;
    // The line so far: quote markers and their spaces only.
    uint32_t i = w->used, last = UINT32_MAX;
    while (i > 0 && w->buffer[i - 1] != '\n') {
        char c = w->buffer[--i];
        if (c != '>' && c != ' ') return;
        if (c == '>' && last == UINT32_MAX) last = i;
    }
    if (last == UINT32_MAX || (i == 0 && w->position != w->used)) return;
    uint32_t col = w->used - i;
    if (indent_at(p, n, col) < 4) return;
    for (uint32_t k = 1; k <= 3; k++) {
        if (indent_at(p, n, col + k) >= 4) continue;
        uint32_t at = w->position - (w->used - last);
        md_insert_at(w, at, "   ", k);
        md_shift_positions(s, at, k);
        return;
    }
}

// A raw HTML block or a component's front matter: its lines as they came,
// each behind the containers' prefix.
void verbatim_leave(MarkdownState* s) {
    Layout* l = &s->layout;
    if (s->verbatim == VERBATIM_PROPS) {
        write_lines(s, true);
        layout_code_line(l, "---\n", 4);
    } else {
        // The first line goes where a paragraph's would: after a fresh
        // list marker (unless it is indented: the marker line then stays
        // empty, or the spaces would move the item's content), or behind
        // the prefix just written.
        // A tab there would be as wide as the marker's column makes it: on
        // the next line it starts at the item's content, where it stays
        // narrower than four columns unless that is a multiple of four.
        bool lead_tab = s->code.size && s->code.data[0] == '\t' && l->prefix.size % 4 != 0;
        if (l->line == LINE_MARKER && s->code.size && (s->code.data[0] == ' ' || lead_tab))
            layout_newline(l);
        layout_block_start(l, 1, 1);
        narrow_leading_tab(s);
        write_lines(s, false);
        // Only a list item's blank line stays inside it (a quote's would
        // need its marker).
        LayoutFrame* top = layout_top(l);
        bool open_ended = html_open_ended(s->code.data, s->code.size);
        s->html_open_ended = top && top->kind == FRAME_ITEM && open_ended;
        s->html_quotes = quote_count(l);
        // Definitions after HTML that runs on past a blank line would join it.
        if (open_ended)
            s->gap_valid = 0;
        else
            md_refs_leaf_end(s);
    }
    verbatim_end(s);
}

// Preserve: a heading's content is collected, then written as ATX, or
// setext when it spans lines (ATX cannot).
void heading_enter(MarkdownState* s) {
    s->heading_after_marker = s->layout.line == LINE_MARKER;
    layout_block_start(&s->layout, 1, 1);
    // The bytes still buffered belong to the output: the heading's follow
    // them in the buffer and are taken back from there (or from `heading`,
    // should the buffer fill up meanwhile).
    s->heading_pending = s->out.used;
    s->heading_start = s->out.position;
    s->heading_output = s->out.output;
    s->heading_userdata = s->out.userdata;
    s->out.output = byte_buffer_output;
    s->out.userdata = &s->heading;
    s->heading.size = 0;
    s->in_heading = 1;
}

// A heading's own attribute block is part of its (last) line.
void write_heading_attrs(Writer* w, const HeadingDetail* d) {
    if (!d->attrs) return;
    writer_lit(w, " {");
    writer_put(w, d->attrs, d->attrs_size);
    writer_byte(w, '}');
}

// Ends collecting a heading: its content goes into `heading`, the writer
// back to the output with what it held before the heading.
void heading_collect(MarkdownState* s) {
    Writer* w = &s->out;
    uint32_t pre = s->heading_pending, n = w->position - s->heading_start;
    s->in_heading = 0;
    if (w->used >= pre && w->used - pre == n) {
        byte_buffer_append(&s->heading, w->buffer + pre, n);
        w->used = pre;
        w->position -= n;
        w->output = s->heading_output;
        w->userdata = s->heading_userdata;
        return;
    }
    // The buffer filled: `heading` holds the bytes from before the heading,
    // then the content.
    writer_flush(w);
    w->output = s->heading_output;
    w->userdata = s->heading_userdata;
    ByteBuffer* h = &s->heading;
    if (pre > h->size) pre = h->size;
    w->position -= h->size;
    writer_put(w, h->data, pre);
    memmove(h->data, h->data + pre, h->size - pre);
    h->size -= pre;
}

void heading_leave(MarkdownState* s, const HeadingDetail* d) {
    uint32_t level = d->level;
    Layout* l = &s->layout;
    Writer* w = &s->out;
    heading_collect(s);
    md_refs_before_heading(s);
    const char* p = s->heading.data;
    uint32_t n = s->heading.size;
    if (n && memchr(p, '\n', n) && level <= 2) {
        writer_put(w, p, n);
        write_heading_attrs(w, d);
        layout_break(l);
        if (level == 1)
            writer_lit(w, "===");
        else
            writer_lit(w, "---");
        layout_block_end(l);
        md_refs_leaf_end(s);
        return;
    }
    write_fence(w, '#', level);
    if (n) writer_byte(w, ' ');
    // A closing run of "#" would be taken for the heading's closing sequence.
    uint32_t run = n;
    while (run && p[run - 1] == '#') run--;
    if (run < n && (run == 0 || p[run - 1] == ' ' || p[run - 1] == '\t')) {
        writer_put(w, p, run);
        writer_byte(w, '\\');
        writer_put(w, p + run, n - run);
    } else {
        writer_put(w, p, n);
    }
    write_heading_attrs(w, d);
    layout_block_end(l);
    md_refs_leaf_end(s);
}

// Preserve: "::name label {attrs}", "::" and "#name" lines. Every closer
// has two colons: it closes the innermost open component.
void component_line(MarkdownState* s, const ComponentDetail* d, bool open) {
    Layout* l = &s->layout;
    // A closer follows its component's last line directly: after a blank
    // line an empty component is already over. Raw HTML would take it in.
    if (!open && s->last_leaf != BLOCK_HTML) l->need_blank_line = 0;
    layout_block_start(l, 1, 1);
    writer_lit(&s->out, "::");
    if (open) {
        write_attr_string(&s->out, &d->name, write_plain, 1);
        if (d->label && d->label_size) {
            writer_byte(&s->out, ' ');
            writer_put(&s->out, d->label, d->label_size);
        }
        if (d->attrs) {
            writer_byte(&s->out, ' ');
            md_attrs(s, d->attrs, d->attrs_size);
        }
    }
    layout_block_end(l);
}

void template_line(MarkdownState* s, const TemplateDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    writer_byte(&s->out, '#');
    write_attr_string(&s->out, &d->name, write_plain, 1);
    layout_block_end(l);
}

void frontmatter_enter(MarkdownState* s) {
    Layout* l = &s->layout;
    if (s->component_depth == 0) {
        // The document's own: its bytes as they stand.
        s->src_done = s->doc + md_frontmatter_source(s);
        s->frontmatter_hidden = 1;
        l->line = LINE_EMPTY;
        l->need_blank_line = 1;
        md_refs_leaf_end(s);
        return;
    }
    // Props follow their component's line directly, as they are written.
    l->need_blank_line = 0;
    layout_block_start(l, 1, 1);
    writer_lit(&s->out, "---");
    layout_newline(l);
    s->in_code_block = 1;
    s->verbatim = VERBATIM_PROPS;
    s->code.size = 0;
}

void write_delimiter_row(MarkdownState* s) {
    Writer* w = &s->out;
    layout_code_line(&s->layout, "|", 1);
    for (uint32_t i = 0; i < s->column_count; i++) {
        switch (s->column_align[i]) {
            case ALIGN_LEFT:
                writer_lit(w, " :--- |");
                break;
            case ALIGN_CENTER:
                writer_lit(w, " :---: |");
                break;
            case ALIGN_RIGHT:
                writer_lit(w, " ---: |");
                break;
            default:
                writer_lit(w, " --- |");
                break;
        }
    }
    writer_byte(w, '\n');
}

// No layout frame is pushed for a component, so its content keeps the indentation of the
// surrounding blocks and component_leave has no frame to close.
void component_enter(MarkdownState* s, const ComponentDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    writer_byte(&s->out, '<');
    md_attr_string(s, &d->name);
    if (d->label && d->label_size) {
        writer_lit(&s->out, " title=\"");
        writer_put(&s->out, d->label, d->label_size);
        writer_byte(&s->out, '"');
    }
    writer_byte(&s->out, '>');
    // The tag line is an HTML block: a blank line ends it, so the content
    // is read as Markdown again.
    layout_block_end(l);
}

void component_leave(MarkdownState* s, const ComponentDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 0, 1);
    writer_lit(&s->out, "</");
    md_attr_string(s, &d->name);
    writer_byte(&s->out, '>');
    layout_block_end(l);
}

void discard_output(const char*, uint32_t, void*) {}

// A footnote whose definition was written where it stood: its blocks in
// the section go nowhere (the layout and the writer's count are put back).
void hide_output(MarkdownState* s) {
    Writer* w = &s->out;
    writer_flush(w);
    s->hidden_output = w->output;
    s->hidden_userdata = w->userdata;
    s->hidden_position = w->position;
    s->hidden_line = s->layout.line;
    s->hidden_blank = s->layout.need_blank_line;
    w->output = discard_output;
}

void show_output(MarkdownState* s) {
    Writer* w = &s->out;
    writer_flush(w);
    w->output = s->hidden_output;
    w->userdata = s->hidden_userdata;
    w->position = s->hidden_position;
    s->layout.line = s->hidden_line;
    s->layout.need_blank_line = s->hidden_blank;
    s->hidden_output = nullptr;
}

// "[^label]:", then the note's blocks indented four columns (the first
// paragraph on the marker's line), as a list item's are.
void footnote_enter(MarkdownState* s, const FootnoteDetail* d) {
    Layout* l = &s->layout;
    layout_block_start(l, 1, 1);
    writer_lit(&s->out, "[^");
    writer_put(&s->out, d->label, d->label_size);
    writer_lit(&s->out, "]:");
    layout_item_open(l, "    ", 4, "    ", 4);
    if (l->depth <= MD_ITEM_DEPTH_MAX) s->item_src_col[l->depth - 1] = UINT32_MAX;
    s->footnote_first = 1;
}

// The note's first block: a paragraph goes on the marker's line, any other
// block on the next.
void footnote_first_block(MarkdownState* s, BlockType type) {
    s->footnote_first = 0;
    if (type == BLOCK_P)
        writer_byte(&s->out, ' ');
    else
        layout_newline(&s->layout);
}

int enter_block(BlockType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    Layout* l = &s->layout;
    if (s->footnote_first) footnote_first_block(s, type);
    // A dropped HTML block leaves two lists next to each other.
    if (type != BLOCK_UL && type != BLOCK_OL && (type != BLOCK_HTML || s->preserve))
        s->sibling_list_depth = UINT32_MAX;
    s->text_end = nullptr;
    s->para_mark_valid = 0;
    if (s->preserve) {
        s->leaf_src = s->src_done;
        if (s->item_pad_pending && type != BLOCK_P && type != BLOCK_HTML && type != BLOCK_LI)
            md_item_padding_block(s, type, detail);
        s->line_start = type == BLOCK_P || type == BLOCK_LI ? LS_FIRST : LS_NONE;
        // A blank line after an open-ended HTML block would join it (unless
        // it ends a quote around the block: it holds no ">" then).
        if (s->html_open_ended && quote_count(l) >= s->html_quotes) l->need_blank_line = 0;
        s->html_open_ended = false;
        switch (type) {
            case BLOCK_H:
                heading_enter(s);
                return 0;
            case BLOCK_HTML:
                s->in_code_block = 1;
                s->verbatim = VERBATIM_HTML;
                s->code.size = 0;
                return 0;
            case BLOCK_FRONTMATTER:
                frontmatter_enter(s);
                return 0;
            case BLOCK_COMPONENT:
                component_line(s, detail_or_zero<ComponentDetail>(detail), true);
                s->component_depth++;
                return 0;
            case BLOCK_TEMPLATE:
                template_line(s, detail_or_zero<TemplateDetail>(detail));
                return 0;
            default:
                break;
        }
    }
    switch (type) {
        case BLOCK_QUOTE:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "> ", 2);
            s->quote_start = s->out.position;
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            list_enter(s, type, detail);
            break;
        case BLOCK_LI:
            item_enter(s, detail_or_zero<LiDetail>(detail));
            break;
        case BLOCK_HR:
            // Not "---": at the top that opens front matter, under a line
            // of text it makes a heading.
            {
                // "* ***" would be a break alone, not an item holding one.
                LayoutFrame* list = layout_list(l);
                bool star = l->line == LINE_MARKER && list && list->marker == '*';
                layout_block_start(l, 1, 1);
                if (s->preserve && star)
                    writer_lit(&s->out, "___");
                else
                    writer_lit(&s->out, "***");
            }
            layout_block_end(l);
            if (s->preserve) md_refs_leaf_end(s);
            break;
        case BLOCK_H: {
            layout_block_start(l, 1, 1);
            uint32_t level = detail_or_zero<HeadingDetail>(detail)->level;
            level = level < 1 ? 1 : level > 6 ? 6 : level;
            write_fence(&s->out, '#', level);
            writer_byte(&s->out, ' ');
            break;
        }
        case BLOCK_CODE:
            layout_container_start(l);
            s->in_code_block = 1;
            s->verbatim = VERBATIM_CODE;
            s->code.size = 0;
            break;
        case BLOCK_P:
            layout_block_start(l, 1, 1);
            break;
        case BLOCK_TABLE: {
            layout_container_start(l);
            uint32_t columns = detail_or_zero<TableDetail>(detail)->columns;
            s->column_count = columns < MD_COLUMNS_MAX ? columns : MD_COLUMNS_MAX;
            memset(s->column_align, 0, sizeof s->column_align);
            break;
        }
        case BLOCK_THEAD:
            s->in_table_head = 1;
            s->delimiter_written = 0;
            break;
        case BLOCK_TR:
            layout_block_start(l, 1, 1);
            writer_byte(&s->out, '|');
            s->cell_index = 0;
            break;
        case BLOCK_TH:
            if (s->cell_index < MD_COLUMNS_MAX)
                s->column_align[s->cell_index] = detail_or_zero<CellDetail>(detail)->align;
            writer_byte(&s->out, ' ');
            s->in_cell = 1;
            break;
        case BLOCK_TD:
            writer_byte(&s->out, ' ');
            s->in_cell = 1;
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 1;
            break;
        case BLOCK_COMPONENT:
            component_enter(s, detail_or_zero<ComponentDetail>(detail));
            break;
        case BLOCK_FOOTNOTES:
            if (s->preserve) md_refs_section(s);
            break;
        case BLOCK_FOOTNOTE_DEF: {
            const FootnoteDetail* d = detail_or_zero<FootnoteDetail>(detail);
            if (s->preserve && md_footnote_in_place(s, d->label, d->label_size)) hide_output(s);
            footnote_enter(s, d);
            break;
        }
        case BLOCK_ALERT:
            layout_container_start(l);
            layout_push(l, FRAME_QUOTE, "> ", 2, "> ", 2);
            layout_block_start(l, 1, 1);
            writer_lit(&s->out, "[!");
            md_attr_string(s, &detail_or_zero<AlertDetail>(detail)->type);
            writer_byte(&s->out, ']');
            layout_newline(l);
            break;
        default:
            break;  // document, HTML block, table body, template
    }
    return 0;
}

int leave_block(BlockType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    Layout* l = &s->layout;
    s->text_end = nullptr;
    if (s->preserve && is_leaf(type)) s->last_leaf = type;
    if (s->preserve) {
        switch (type) {
            case BLOCK_H:
                heading_leave(s, detail_or_zero<HeadingDetail>(detail));
                return 0;
            case BLOCK_HTML:
                verbatim_leave(s);
                return 0;
            case BLOCK_FRONTMATTER:
                if (s->verbatim == VERBATIM_PROPS)
                    verbatim_leave(s);
                else
                    s->frontmatter_hidden = 0;
                return 0;
            case BLOCK_COMPONENT:
                s->component_depth--;
                component_line(s, nullptr, false);
                return 0;
            default:
                break;
        }
    }
    switch (type) {
        case BLOCK_QUOTE:
            // In a tight item the next block follows without a blank line,
            // so a paragraph would continue the quote's lazily: an empty
            // quote line ends it first.
            if (s->preserve && s->last_leaf == BLOCK_P && in_tight_item(l)) {
                layout_end_line(l);
                writer_put(&s->out, l->prefix.data, layout_prefix_trimmed(l));
                layout_newline(l);
                // That line ended the paragraph for the quotes around too.
                s->last_leaf = BLOCK_DOC;
                md_refs_leaf_end(s);
            }
            // An empty quote still needs its marker line.
            if (s->out.position == s->quote_start) {
                // Right after a list marker the quote's markers are on the
                // line already.
                if (!(s->preserve && l->line == LINE_MARKER)) {
                    layout_block_start(l, 1, 0);
                    writer_put(&s->out, l->prefix.data, layout_prefix_trimmed(l));
                }
                layout_newline(l);
            }
            layout_container_end(l);
            if (s->preserve) md_refs_popped(s);
            break;
        case BLOCK_ALERT:
            layout_container_end(l);
            if (s->preserve) md_refs_popped(s);
            break;
        case BLOCK_FOOTNOTE_DEF:
            s->footnote_first = 0;
            layout_item_close(l);
            l->need_blank_line = 1;
            if (s->hidden_output) show_output(s);
            break;
        case BLOCK_UL:
        case BLOCK_OL:
            list_leave(s);
            break;
        case BLOCK_LI: {
            s->item_pad_pending = 0;
            // An empty item of a loose list still owes its blank line.
            LayoutFrame* list = l->depth >= 2 ? &l->frames[l->depth - 2] : nullptr;
            if (s->preserve && l->line == LINE_MARKER && list && list->kind == FRAME_LIST &&
                !list->tight)
                l->need_blank_line = 1;
            // A tight item's text is a paragraph the parser does not report:
            // a line after it could continue it lazily all the same.
            if (s->preserve && l->line == LINE_OPEN && list && list->kind == FRAME_LIST &&
                list->tight) {
                s->last_leaf = BLOCK_P;
                layout_end_line(l);
                md_refs_leaf_end(s);
            }
            if (s->preserve) md_refs_item_leave(s);
            layout_item_close(l);
            if (s->preserve) md_refs_popped(s);
            break;
        }
        case BLOCK_H:
            write_heading_attrs(&s->out, detail_or_zero<HeadingDetail>(detail));
            layout_block_end(l);
            break;
        case BLOCK_P:
            layout_block_end(l);
            if (s->preserve) md_refs_leaf_end(s);
            break;
        case BLOCK_CODE:
            code_leave(s, detail_or_zero<CodeDetail>(detail));
            break;
        case BLOCK_TABLE:
            l->need_blank_line = 1;
            if (s->preserve) md_refs_leaf_end(s);
            break;
        case BLOCK_THEAD:
            s->in_table_head = 0;
            break;
        case BLOCK_TR:
            layout_end_line(l);
            if (s->in_table_head && !s->delimiter_written) {
                write_delimiter_row(s);
                s->delimiter_written = 1;
            }
            break;
        case BLOCK_TH:
        case BLOCK_TD:
            writer_lit(&s->out, " |");
            s->cell_index++;
            s->in_cell = 0;
            break;
        case BLOCK_FRONTMATTER:
            s->frontmatter_hidden = 0;
            break;
        case BLOCK_COMPONENT:
            component_leave(s, detail_or_zero<ComponentDetail>(detail));
            break;
        default:
            break;  // document, thematic break, HTML block, table body, template
    }
    return 0;
}

void log_message(const char* message, void* userdata) {
    render_debug_log(state_of(userdata)->flags, message);
}

void state_init(void* p, OutputFn output, void* userdata, const CallOptions* options) {
    uint32_t render_flags = options->render_flags;
    MarkdownState* s = state_of(p);
    static_assert(std::is_standard_layout_v<MarkdownState>, "zeroed by offset");
    memset(p, 0, offsetof(MarkdownState, out));
    s->flags = render_flags;
    s->preserve = (render_flags & MARKDOWN_PRESERVE) != 0;
    s->parse_flags = options->parse_flags;
    s->sibling_list_depth = UINT32_MAX;
    writer_init(&s->out, output, userdata);
    layout_init(&s->layout, &s->out, BLANK_FRAMES);
    s->layout.lazy_after = LAYOUT_LAZY_AFTER;
}

ParseCallbacks callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, md_enter_span, md_leave_span,
                            md_text, log_message);
}

int finish(void* p, int parse_result) {
    MarkdownState* s = state_of(p);
    if (s->in_heading) {
        // A parse that stopped inside a heading: what it wrote so far.
        heading_collect(s);
        writer_put(&s->out, s->heading.data, s->heading.size);
    }
    if (s->preserve && parse_result == 0) md_refs_finish(s);
    writer_flush(&s->out);
    layout_free(&s->layout);
    byte_buffer_free(&s->code);
    byte_buffer_free(&s->heading);
    byte_buffer_free(&s->target);
    byte_buffer_free(&s->def_text);
    byte_buffer_free(&s->scratch);
    byte_buffer_free(&s->def_insert);
    byte_buffer_free(&s->known);
    byte_buffer_free(&s->known_slots);
    byte_buffer_free(&s->chunks);
    byte_buffer_free(&s->loose_labels);
    byte_buffer_free(&s->gap_prefix);
    return parse_result;
}

void bind_input(void* p, const char* text, uint32_t size) {
    MarkdownState* s = state_of(p);
    if (!s->preserve) return;
    s->doc = text;
    s->doc_size = size;
    s->src_done = text;
    md_refs_bind(s);
}

// A preserving render has callbacks of its own: its texts take another
// road from the start.
ParseCallbacks preserve_callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, md_preserve_enter_span_cb,
                            md_preserve_leave_span_cb, md_preserve_text_cb, log_message);
}

constexpr RendererDef renderer_def(ParseCallbacks (*cbs)(uint32_t)) {
    return RendererDef{
        .skip_bom_flag = RENDER_SKIP_BOM,
        .init = state_init,
        .callbacks = cbs,
        .finish = finish,
        .bind_input = bind_input,
    };
}

constexpr RendererDef MARKDOWN_RENDERER = renderer_def(callbacks);
constexpr RendererDef PRESERVE_RENDERER = renderer_def(preserve_callbacks);

}  // namespace

int render_markdown_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                         const CallOptions* options) {
    MarkdownState state;
    const RendererDef* def =
        options->render_flags & MARKDOWN_PRESERVE ? &PRESERVE_RENDERER : &MARKDOWN_RENDERER;
    return render_document(def, &state, input, size, output, userdata, options);
}

int render_markdown(const char* input, uint32_t size, OutputFn output, void* userdata,
                    uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_markdown_call(input, size, output, userdata, &options);
}
