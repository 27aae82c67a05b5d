// Terminal renderer, reader layout (with a width): headings by level with
// rules under the first two, the code-block language label, images as
// "▣ alt", link and image destinations as numbered references listed after
// each top-level block, and the text of raw HTML blocks with tags stripped.
#include <cstring>

#include "render/ansi/ansi_internal.h"
#include "render/common/escape.h"
#include "render/common/layout_html.h"

namespace {

constexpr char IMAGE_MARK[] = "\xE2\x96\xA3 ";  // "▣ "

// Heading styles by level: 1 and 2 bold magenta over a rule, 3 bold
// magenta, 4 to 6 magenta.
constexpr AnsiSeq HEADING_STYLE[] = {ansi_seq("\x1b[1;35m"), ansi_seq("\x1b[1;35m"),
                                     ansi_seq("\x1b[1;35m"), ansi_seq("\x1b[35m")};

uint32_t level_of(const HeadingDetail* d) {
    return d->level < 1 ? 1 : d->level > 6 ? 6 : d->level;
}

// A rule glyph (three bytes of UTF-8) 128 times, written in blocks: one
// for the widths terminals mostly have.
constexpr uint32_t GLYPH_SIZE = 3, RUN_GLYPHS = 128;
struct GlyphRun {
    char bytes[RUN_GLYPHS * GLYPH_SIZE];
};
constexpr GlyphRun glyph_run(const char (&glyph)[GLYPH_SIZE + 1]) {
    GlyphRun r = {};
    for (uint32_t i = 0; i < sizeof r.bytes; i++) r.bytes[i] = glyph[i % GLYPH_SIZE];
    return r;
}
constexpr GlyphRun DOUBLE_RULE = glyph_run("\xE2\x95\x90");  // "═"
constexpr GlyphRun SINGLE_RULE = glyph_run("\xE2\x94\x80");  // "─"

// Writes the rule under a heading across the room the prefix leaves.
void heading_rule(AnsiState* s, const GlyphRun& run) {
    Layout* l = &s->layout;
    layout_prefix(l);
    uint32_t room = l->width > l->column ? l->width - l->column : 1;
    ansi_esc(s, "\x1b[2;35m");
    for (uint32_t done = 0; done < room;) {
        uint32_t n = room - done < RUN_GLYPHS ? room - done : RUN_GLYPHS;
        writer_put(&s->out, run.bytes, n * GLYPH_SIZE);
        done += n;
    }
    ansi_esc(s, "\x1b[22;39m");
    layout_newline(l);
}

// Writes "[n]" after a link's text and files its destination.
void add_reference(AnsiState* s, const AttrString* href) {
    uint32_t n = ++s->ref_count;
    ansi_url_style_open(s);
    uint32_t from = s->out.position;
    writer_byte(&s->out, '[');
    writer_u32(&s->out, n);
    writer_byte(&s->out, ']');
    uint32_t cols = s->out.position - from;  // ASCII: a column a byte
    ansi_url_style_close(s);
    layout_advance(&s->layout, cols);
    // The line that lists it: "[n]: destination", written through a writer
    // of its own into the list.
    Writer w;
    writer_init(&w, byte_buffer_output, &s->refs);
    writer_byte(&w, '[');
    writer_u32(&w, n);
    writer_lit(&w, "]: ");
    write_attr_string(&w, href, ansi_sanitise, 0);
    writer_byte(&w, '\n');
    writer_flush(&w);
}

}  // namespace

void reader_heading_enter(AnsiState* s, const HeadingDetail* d) {
    uint32_t level = level_of(d);
    if (s->flags & ANSI_PLAIN) {
        // Without styles the level marks stay: "## Title".
        for (uint32_t i = 0; i < level; i++) writer_byte(&s->out, '#');
        writer_byte(&s->out, ' ');
        layout_advance(&s->layout, level + 1);
    }
    AnsiSeq style = HEADING_STYLE[level < 4 ? level - 1 : 3];
    ansi_style_push(s, style, ATTR_INTENSITY | ATTR_FOREGROUND);
}

void reader_heading_leave(AnsiState* s, const HeadingDetail* d) {
    ansi_style_pop(s, ansi_seq("\x1b[0m"), ATTR_ALL);
    layout_end_line(&s->layout);
    uint32_t level = level_of(d);
    if (!(s->flags & ANSI_PLAIN) && level == 1) heading_rule(s, DOUBLE_RULE);
    if (!(s->flags & ANSI_PLAIN) && level == 2) heading_rule(s, SINGLE_RULE);
    layout_block_end(&s->layout);
}

void reader_code_label(AnsiState* s, const CodeDetail* d) {
    if (!d->language.size) return;
    layout_code_line(&s->layout, "  ", 2);
    ansi_esc(s, "\x1b[2;3m");
    writer_lit(&s->out, "\xE2\x94\x80\xE2\x94\x80 ");  // "── "
    write_attr_string(&s->out, &d->language, ansi_sanitise, 0);
    ansi_esc(s, "\x1b[22;23m");
    writer_byte(&s->out, '\n');
}

void reader_link_leave(AnsiState* s, const LinkDetail* d) {
    if ((s->flags & ANSI_URL_REFS) && d->href.size && !d->autolink) add_reference(s, &d->href);
}

void reader_image_enter(AnsiState* s) {
    ansi_style_push(s, ansi_seq("\x1b[2m"), ATTR_INTENSITY);
    uint32_t from = layout_mark(&s->layout);
    writer_lit(&s->out, IMAGE_MARK);
    layout_account(&s->layout, from);
    ansi_style_pop(s, ansi_seq("\x1b[22m"), ATTR_INTENSITY);
}

void reader_image_leave(AnsiState* s, const LinkDetail* d) {
    if (!d->href.size) return;
    if (s->flags & ANSI_URL_REFS) {
        add_reference(s, &d->href);
    } else if (s->flags & ANSI_SHOW_URLS) {
        ansi_url_style_open(s);
        ansi_shown_url(s, &d->href);
        ansi_url_style_close(s);
    }
}

void reader_block_leave(AnsiState* s) {
    Layout* l = &s->layout;
    if (!s->refs.size || l->depth) return;
    layout_end_line(l);
    l->need_blank_line = 1;
    layout_separate(l);
    // One line each, cut at the width like any text (a destination has no
    // spaces to wrap at).
    for (uint32_t i = 0; i < s->refs.size;) {
        const char* line = s->refs.data + i;
        const void* nl = memchr(line, '\n', s->refs.size - i);
        uint32_t n = nl ? uint32_t(static_cast<const char*>(nl) - line) : s->refs.size - i;
        layout_prefix(l);
        ansi_style_push(s, ansi_seq("\x1b[2m"), ATTR_INTENSITY);
        layout_text(l, line, n, write_plain);
        ansi_style_pop(s, ansi_seq("\x1b[22m"), ATTR_INTENSITY);
        layout_newline(l);
        i += n + 1;
    }
    s->refs.size = 0;
    l->line = LINE_EMPTY;
    l->need_blank_line = 1;
}

void reader_html_enter(AnsiState* s) {
    s->html_block = 1;
    s->html = HtmlText{};
}

namespace {

void html_start(void* owner) {
    AnsiState* s = static_cast<AnsiState*>(owner);
    layout_block_start(&s->layout, 1, 1);
    ansi_style_push(s, ansi_seq("\x1b[2m"), ATTR_INTENSITY);
}

}  // namespace

// The visible text of an HTML block, dimmed and wrapped like a paragraph.
void reader_html_text(AnsiState* s, const char* text, uint32_t size) {
    layout_html_text(&s->layout, &s->html, text, size, ansi_sanitise, html_start, s);
}

void reader_html_leave(AnsiState* s) {
    s->html_block = 0;
    if (!s->html.started) return;
    ansi_style_pop(s, ansi_seq("\x1b[22m"), ATTR_INTENSITY);
    layout_block_end(&s->layout);
}
