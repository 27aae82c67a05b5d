// Markdown renderer: spans and texts. Text is written as the parser reports
// it (escapes resolved, entities decoded); only code spans are chosen so
// that they read back the same, and "|" in table cells is escaped.
#include <cstring>

#include "render/common/detail.h"
#include "render/common/escape.h"
#include "render/markdown/markdown_internal.h"

namespace {

MarkdownState* state_of(void* userdata) {
    return static_cast<MarkdownState*>(userdata);
}

// Longest run of backticks in the span's content.
uint32_t longest_backtick_run(const char* p, uint32_t n) {
    uint32_t best = 0, run = 0;
    for (uint32_t i = 0; i < n; i++) {
        run = p[i] == '`' ? run + 1 : 0;
        if (run > best) best = run;
    }
    return best;
}

// A run of backticks one longer than any inside, and a space of padding
// where the content starts or ends with a backtick or is wrapped in spaces
// (one of which the reader strips from each side).
}  // namespace

void md_code_span(MarkdownState* s) {
    Writer* w = &s->out;
    s->in_code_span = 0;
    const char* p = s->code.data;
    uint32_t n = s->code.size;
    uint32_t ticks = longest_backtick_run(p, n) + 1;
    bool all_spaces = true;
    for (uint32_t i = 0; i < n && all_spaces; i++) all_spaces = p[i] == ' ';
    bool pad = n > 0 &&
               (p[0] == '`' || p[n - 1] == '`' || (!all_spaces && p[0] == ' ' && p[n - 1] == ' '));
    for (uint32_t i = 0; i < ticks; i++) writer_byte(w, '`');
    if (pad) writer_byte(w, ' ');
    // In a table cell every "|" splits the row, also in code: "\\|" is read
    // back as "|" there.
    if (s->in_cell)
        md_cell_text(w, p, n);
    else
        writer_put(w, p, n);
    if (pad) writer_byte(w, ' ');
    for (uint32_t i = 0; i < ticks; i++) writer_byte(w, '`');
    s->code.size = 0;
}

namespace {

// Text onto the open line, through the layout; a code span's is collected
// first (its fence depends on all of it).
void write_text(MarkdownState* s, const char* text, uint32_t n) {
    if (s->in_code_span)
        byte_buffer_append(&s->code, text, n);
    else if (s->in_cell)
        layout_text(&s->layout, text, n, md_cell_text);
    else
        layout_text_plain(&s->layout, text, n);
}

// Inside "<...>" a "<" or ">" would end or break the destination.
void write_bracketed(Writer* w, const char* text, uint32_t n) {
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (text[i] != '<' && text[i] != '>') continue;
        writer_put(w, text + run, i - run);
        writer_byte(w, '\\');
        run = i;
    }
    writer_put(w, text + run, n - run);
}

// What a destination's bytes need: scanned as written back (references decoded).
struct DestinationScan {
    int depth;  // open parentheses
    bool bracket;
    bool first;
};

void scan_destination(DestinationScan* d, const char* p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        char c = p[i];
        if (d->first && c == '<') d->bracket = true;
        d->first = false;
        if (c == ' ' || c == '\t' || c == '\n') d->bracket = true;
        if (c == '(') d->depth++;
        if (c == ')' && --d->depth < 0) d->bracket = true;
    }
}

// Writes a link destination, in angle brackets when it holds a space or
// unbalanced parentheses, or starts with "<", once references are decoded
// (the bare form would end or change there).
void write_destination(MarkdownState* s, const AttrString* href) {
    Writer* w = &s->out;
    DestinationScan d = {0, false, true};
    if (href->data && href->size && href->part_types && href->part_offsets) {
        for (uint32_t i = 0; href->part_offsets[i] < href->size; i++) {
            uint32_t beg = href->part_offsets[i], end = href->part_offsets[i + 1];
            if (end > href->size) end = href->size;
            if (end < beg) end = beg;
            char decoded[8];
            uint32_t len = 0;
            if (href->part_types[i] == TEXT_ENTITY)
                len = entity_decode(href->data + beg, end - beg, decoded);
            if (len)
                scan_destination(&d, decoded, len);
            else if (href->part_types[i] != TEXT_NULLCHAR)
                scan_destination(&d, href->data + beg, end - beg);
        }
    } else if (href->data) {
        scan_destination(&d, href->data, href->size);
    }
    if (d.depth != 0) d.bracket = true;
    if (!d.bracket) {
        md_attr_string(s, href);
        return;
    }
    writer_byte(w, '<');
    write_attr_string(w, href, write_bracketed, 0);
    writer_byte(w, '>');
}

void write_title(MarkdownState* s, const AttrString* title) {
    if (!title->data || title->size == 0) return;
    bool dq = memchr(title->data, '"', title->size) != nullptr;
    bool sq = memchr(title->data, '\'', title->size) != nullptr;
    char open = '"', close = '"';
    if (dq && !sq) open = close = '\'';
    if (dq && sq) {
        bool parens =
            memchr(title->data, '(', title->size) || memchr(title->data, ')', title->size);
        if (!parens) open = '(', close = ')';
    }
    writer_byte(&s->out, ' ');
    writer_byte(&s->out, open);
    md_attr_string(s, title);
    writer_byte(&s->out, close);
}

void link_tail(MarkdownState* s, const LinkDetail* d) {
    writer_lit(&s->out, "](");
    write_destination(s, &d->href);
    write_title(s, &d->title);
    writer_byte(&s->out, ')');
}

// An autolink comes out as one again: "<https://x>" and "<a@b.c>" in angle
// brackets; a "www." link bare (brackets would not make it a link), and so
// the link "www" of "www.;", whose "." follows as text. In brackets the link
// text would be linked a second time when read back.
uint8_t link_form(const LinkDetail* d) {
    if (!d->autolink) return LINK_INLINE;
    const char* h = d->href.data;
    uint32_t n = d->href.size;
    if (n >= 10 && memcmp(h, "http://www", 10) == 0 && (n == 10 || h[10] == '.')) return LINK_BARE;
    return LINK_ANGLE;
}

}  // namespace

void md_cell_text(Writer* w, const char* text, uint32_t n) {
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (text[i] != '|') continue;
        writer_put(w, text + run, i - run);
        writer_lit(w, "\\|");
        run = i + 1;
    }
    writer_put(w, text + run, n - run);
}

void md_attr_string(MarkdownState* s, const AttrString* str) {
    write_attr_string(&s->out, str, write_plain, 0);
}

int md_enter_span(SpanType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    if (s->preserve) return md_preserve_enter_span(s, type, detail);
    Writer* w = &s->out;
    switch (type) {
        case SPAN_EM:
            writer_byte(w, '*');
            break;
        case SPAN_STRONG:
            writer_lit(w, "**");
            break;
        case SPAN_A: {
            uint8_t form = link_form(detail_or_zero<LinkDetail>(detail));
            if (s->link_depth < MD_LINK_DEPTH_MAX)
                s->link_form[s->link_depth] = form;
            else
                form = LINK_INLINE;
            s->link_depth++;
            if (form == LINK_ANGLE) writer_byte(w, '<');
            if (form == LINK_INLINE) writer_byte(w, '[');
            break;
        }
        case SPAN_WIKILINK:
            writer_byte(w, '[');
            break;
        case SPAN_FOOTNOTE_REF:
            md_footnote_ref(w, detail_or_zero<FootnoteRefDetail>(detail));
            break;
        case SPAN_IMG:
            writer_lit(w, "![");
            break;
        case SPAN_CODE:
            md_code_span_open(s);
            break;
        case SPAN_DEL:
            writer_lit(w, "~~");
            break;
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            md_math_delimiter(w, type);
            break;
        case SPAN_U:
            writer_lit(w, "<u>");
            break;
        case SPAN_COMPONENT:
            writer_byte(w, '<');
            md_attr_string(s, &detail_or_zero<ComponentSpanDetail>(detail)->name);
            writer_byte(w, '>');
            break;
        default:
            break;  // SPAN_SPAN: its attributes are not written
    }
    return 0;
}

int md_leave_span(SpanType type, const void* detail, void* userdata) {
    MarkdownState* s = state_of(userdata);
    if (s->preserve) return md_preserve_leave_span(s, type, detail);
    Writer* w = &s->out;
    switch (type) {
        case SPAN_EM:
            writer_byte(w, '*');
            break;
        case SPAN_STRONG:
            writer_lit(w, "**");
            break;
        case SPAN_A: {
            s->link_depth--;
            uint8_t form = s->link_depth < MD_LINK_DEPTH_MAX ? s->link_form[s->link_depth]
                                                             : uint8_t(LINK_INLINE);
            if (form == LINK_ANGLE) writer_byte(w, '>');
            if (form == LINK_INLINE) link_tail(s, detail_or_zero<LinkDetail>(detail));
            break;
        }
        case SPAN_IMG:
            link_tail(s, detail_or_zero<LinkDetail>(detail));
            break;
        case SPAN_WIKILINK:
            // Targets often hold spaces: "<...>" keeps them a destination.
            writer_lit(w, "](");
            write_destination(s, &detail_or_zero<WikilinkDetail>(detail)->target);
            writer_byte(w, ')');
            break;
        case SPAN_CODE:
            md_code_span(s);
            break;
        case SPAN_DEL:
            writer_lit(w, "~~");
            break;
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            md_math_delimiter(w, type);
            break;
        case SPAN_U:
            writer_lit(w, "</u>");
            break;
        case SPAN_COMPONENT:
            writer_lit(w, "</");
            md_attr_string(s, &detail_or_zero<ComponentSpanDetail>(detail)->name);
            writer_byte(w, '>');
            break;
        default:
            break;
    }
    return 0;
}

int md_text(TextType type, const char* text, unsigned size, void* userdata) {
    MarkdownState* s = state_of(userdata);
    Layout* l = &s->layout;
    if (s->frontmatter_hidden) return 0;
    if (s->in_code_block) {
        md_verbatim_text(s, text, size);
        return 0;
    }
    if (s->preserve) return md_preserve_text(s, type, text, size);
    // Paragraph text, with nothing else to look at.
    if (type == TEXT_NORMAL && !(s->in_code_span | s->in_cell)) {
        layout_before_text(l);
        layout_text_plain(l, text, size);
        return 0;
    }
    if (type != TEXT_HTML) layout_before_text(l);
    switch (type) {
        case TEXT_NULLCHAR:
            write_text(s, "\xEF\xBF\xBD", 3);
            break;
        case TEXT_BR:
            writer_byte(&s->out, '\\');
            layout_break(l);
            return 0;
        case TEXT_SOFTBR:
            if (s->in_code_span) {
                byte_buffer_append(&s->code, " ", 1);
                break;
            }
            layout_break(l);
            return 0;
        case TEXT_ENTITY: {
            char decoded[8];
            uint32_t n = entity_decode(text, size, decoded);
            if (n)
                write_text(s, decoded, n);
            else
                write_text(s, text, size);
            break;
        }
        case TEXT_HTML:
            return 0;
        default:  // TEXT_NORMAL, TEXT_CODE, TEXT_MATH
            write_text(s, text, size);
            break;
    }
    l->line = LINE_OPEN;
    return 0;
}
