// The HTML table of contents: a paragraph of only "[[toc]]" becomes a
// nested list of links to the document's headings. The output after the
// first such paragraph is held back until the document ends, when every
// heading (before and after it) is known.
#include <cstring>

#include "render/common/escape.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

// What a paragraph of only "[[toc]]" renders as, with and without wiki
// links (whose target a rewrite hook may have changed).
constexpr char TOC_TEXT[] = "[[toc]]";
constexpr char WIKILINK_OPEN[] = "<x-wikilink data-target=\"";
constexpr char WIKILINK_REST[] = "\">toc</x-wikilink>";

bool is_toc(const ByteBuffer* b) {
    const char* p = b->data;
    uint32_t n = b->size;
    if (!p) return false;
    if (n == sizeof TOC_TEXT - 1 && memcmp(p, TOC_TEXT, n) == 0) return true;
    const uint32_t open = sizeof WIKILINK_OPEN - 1, rest = sizeof WIKILINK_REST - 1;
    if (n < open + rest || memcmp(p, WIKILINK_OPEN, open) != 0 ||
        memcmp(p + n - rest, WIKILINK_REST, rest) != 0)
        return false;
    // The target between holds no quote (it is escaped), so no other tag.
    return !memchr(p + open, '"', n - open - rest);
}

// A heading's shown text: its HTML without the tags and footnote
// references, entities left as escaped (they are written back into HTML).
void append_shown_text(ByteBuffer* out, const char* html, uint32_t n) {
    uint32_t run = 0;
    for (uint32_t i = 0; i < n;) {
        if (html[i] != '<') {
            i++;
            continue;
        }
        byte_buffer_append(out, html + run, i - run);
        const uint32_t past = html_footnote_ref_end(html, i, n);
        i = run = past > i ? past : html_tag_end(html, i, n);
    }
    if (run < n) byte_buffer_append(out, html + run, n - run);
}

uint32_t read_u32(const char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The nested list of the headings up to the deepest level asked for.
void write_contents(HtmlState* s, const TocMark* at) {
    Writer* w = &s->out;
    uint32_t deepest = s->hooks && s->hooks->toc_levels ? s->hooks->toc_levels : 3;
    const ByteBuffer* e = &s->toc_entries;
    writer_lit(w, "<ul class=\"toc\"");
    writer_put(w, at->pos, at->pos_size);
    writer_lit(w, ">\n");
    // levels[d]: the heading level of the items at depth d; open[d]: an item
    // at depth d is open.
    uint32_t levels[7] = {0};
    uint32_t depth = 0;
    bool item_open = false;
    for (uint32_t at = 0; e->data && at < e->size;) {
        uint32_t level = read_u32(e->data + at), id_size = read_u32(e->data + at + 4),
                 text_size = read_u32(e->data + at + 8);
        const char* id = e->data + at + 12;
        const char* text = id + id_size;
        at += 12 + id_size + text_size;
        if (level > deepest) continue;
        if (!item_open) {
            levels[0] = level;
        } else if (level > levels[depth]) {
            if (depth < 6) depth++;
            levels[depth] = level;
            writer_lit(w, "\n<ul>\n");
        } else {
            // Back out of the lists whose parent is not above this level;
            // a level between parent and list joins the list.
            writer_lit(w, "</li>\n");
            while (depth > 0 && level <= levels[depth - 1]) {
                writer_lit(w, "</ul>\n</li>\n");
                depth--;
            }
            if (level < levels[depth]) levels[depth] = level;
        }
        writer_lit(w, "<li><a href=\"#");
        escape_url(w, id, id_size);
        writer_lit(w, "\">");
        writer_put(w, text, text_size);
        writer_lit(w, "</a>");
        item_open = true;
    }
    if (item_open) writer_lit(w, "</li>\n");
    for (; depth > 0; depth--) writer_lit(w, "</ul>\n</li>\n");
    writer_lit(w, "</ul>\n");
}

}  // namespace

void html_toc_paragraph_enter(HtmlState* s) {
    // The position goes on what the paragraph becomes.
    s->para_pos_size = s->pos_attr_size;
    if (s->pos_attr_size) {
        memcpy(s->para_pos, s->pos_attr, s->pos_attr_size);
        s->pos_attr_size = 0;
    }
    html_divert_begin(s, &s->para);
}

void html_toc_paragraph_leave(HtmlState* s) {
    html_divert_end(s, &s->para);
    ByteBuffer* b = &s->para.buffer;
    if (!is_toc(b)) {
        if (s->para_pos_size == 0) {
            writer_lit(&s->out, "<p>");
        } else {
            writer_lit(&s->out, "<p");
            writer_put(&s->out, s->para_pos, s->para_pos_size);
            writer_byte(&s->out, '>');
        }
        writer_put(&s->out, b->data, b->size);
        writer_lit(&s->out, "</p>\n");
        b->size = 0;
        return;
    }
    b->size = 0;
    if (!s->toc_rest.open) html_divert_begin(s, &s->toc_rest);
    writer_flush(&s->out);
    TocMark mark = {};
    mark.offset = s->toc_rest.buffer.size;
    mark.pos_size = s->para_pos_size;
    memcpy(mark.pos, s->para_pos, s->para_pos_size);
    byte_buffer_append(&s->toc_marks, reinterpret_cast<const char*>(&mark), sizeof mark);
}

void html_toc_heading(HtmlState* s, uint32_t level, const char* html, uint32_t size) {
    ByteBuffer* e = &s->toc_entries;
    uint32_t at = e->size;
    uint32_t head[3] = {level, s->ids.id.size, 0};
    if (byte_buffer_append(e, reinterpret_cast<const char*>(head), 12) < 0) return;
    byte_buffer_append(e, s->ids.id.data, s->ids.id.size);
    uint32_t before = e->size;
    append_shown_text(e, html, size);
    uint32_t text_size = e->size - before;
    memcpy(e->data + at + 8, &text_size, 4);
}

void html_toc_finish(HtmlState* s) {
    html_divert_end(s, &s->toc_rest);
    const uint32_t held_from = s->out.position;
    const ByteBuffer* rest = &s->toc_rest.buffer;
    ByteBuffer* marks = &s->toc_marks;
    uint32_t from = 0;
    for (uint32_t k = 0; k + sizeof(TocMark) <= marks->size; k += sizeof(TocMark)) {
        TocMark* mark = reinterpret_cast<TocMark*>(marks->data + k);
        writer_put(&s->out, rest->data + from, mark->offset - from);
        uint32_t before = s->out.position;
        write_contents(s, mark);
        from = mark->offset;
        mark->written = s->out.position - before;
    }
    writer_put(&s->out, rest->data ? rest->data + from : nullptr, rest->size - from);
    // Code-block records of the held-back part were counted without the
    // contents written before them.
    for (uint32_t i = 0; i < s->records.count; i++) {
        CodeBlockRecord* r = &s->records.items[i];
        if (r->start < held_from) continue;
        uint32_t added = 0;
        for (uint32_t k = 0; k + sizeof(TocMark) <= marks->size; k += sizeof(TocMark)) {
            const TocMark* mark = reinterpret_cast<const TocMark*>(marks->data + k);
            if (held_from + mark->offset <= r->start) added += mark->written;
        }
        r->start += added;
        r->end += added;
    }
}
