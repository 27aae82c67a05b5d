// Terminal renderer: spans, texts and the style stack that closes styles at
// line ends and reopens them after the next prefix.
#include <cstring>

#include "render/ansi/ansi_internal.h"
#include "render/common/escape.h"

namespace {

// Writes spans and text for the terminal and keeps the stack of open styles. Entering a span
// pushes its style and leaving pops it; because a closing sequence can also end an outer style,
// the pop writes the affected outer ones again. The two line hooks use the same stack to switch
// styles off at a line end and back on after the next prefix. Text passes through ansi_text, which
// consults the block marks in the shared AnsiState before it picks a way to write.
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

AnsiState* state_of(void* userdata) {
    return static_cast<AnsiState*>(userdata);
}

// The styles a line hook deals with: those open where the row ends, which
// for a wrap is the start of the word moved to the next row.
struct StyleView {
    const AnsiStyle* styles;
    uint32_t depth;
};

StyleView styles_at_row_end(const AnsiState* s) {
    if (s->layout.wrapping && s->word_epoch_seen == s->layout.word_epoch)
        return {s->word_saved ? s->saved_styles : s->styles, s->word_depth};
    return {s->styles, s->style_depth};
}

void reapply_view(AnsiState* s, StyleView v, uint8_t resets) {
    uint32_t n = v.depth < ANSI_STYLE_MAX ? v.depth : ANSI_STYLE_MAX;
    for (uint32_t i = 0; i < n; i++)
        if (v.styles[i].attrs & resets) ansi_esc_seq(s, v.styles[i].open);
}

void reapply(AnsiState* s, uint8_t resets) {
    reapply_view(s, {s->styles, s->style_depth}, resets);
}

// Before a style change, notes the depth of the styles open at the start
// of the word, when this is the word's first change: should the word move
// to the next row, those are reopened there.
inline void note_word_styles(AnsiState* s) {
    if (s->layout.width && s->word_epoch_seen != s->layout.word_epoch) {
        s->word_epoch_seen = s->layout.word_epoch;
        s->word_depth = s->style_depth;
        s->word_saved = 0;
    }
}

// After a close, keeps the word's styles should the stack now drop below
// them (later opens would overwrite them).
[[gnu::noinline]] void save_word_styles(AnsiState* s) {
    uint32_t n = s->word_depth < ANSI_STYLE_MAX ? s->word_depth : ANSI_STYLE_MAX;
    memcpy(s->saved_styles, s->styles, n * sizeof s->styles[0]);
    s->word_saved = 1;
}

struct SpanStyle {
    AnsiSeq open;  // null bytes: the span has no style
    AnsiSeq close;
    uint8_t attrs;   // set by open
    // Can be wider than attrs: a link sets underline and foreground, but its "\x1b[0m" resets
    // everything, so all outer styles must be restored.
    uint8_t resets;  // reset by close
};

// Indexed by SpanType; links, images and attribute spans are handled apart.
constexpr SpanStyle SPAN_STYLES[] = {
    {ansi_seq("\x1b[3m"), ansi_seq("\x1b[23m"), ATTR_ITALIC, ATTR_ITALIC},        // SPAN_EM
    {ansi_seq("\x1b[1m"), ansi_seq("\x1b[22m"), ATTR_INTENSITY, ATTR_INTENSITY},  // SPAN_STRONG
    {ansi_seq("\x1b[4;34m"), ansi_seq("\x1b[0m"), ATTR_UNDERLINE | ATTR_FOREGROUND,
     ATTR_ALL},                                                                      // SPAN_A
    {{nullptr, 0}, {nullptr, 0}, 0, 0},                                              // SPAN_IMG
    {ansi_seq("\x1b[36m"), ansi_seq("\x1b[39m"), ATTR_FOREGROUND, ATTR_FOREGROUND},  // SPAN_CODE
    {ansi_seq("\x1b[9m"), ansi_seq("\x1b[29m"), ATTR_STRIKE, ATTR_STRIKE},           // SPAN_DEL
    {ansi_seq("\x1b[33m"), ansi_seq("\x1b[39m"), ATTR_FOREGROUND, ATTR_FOREGROUND},  // SPAN_MATH
    {ansi_seq("\x1b[33m"), ansi_seq("\x1b[39m"), ATTR_FOREGROUND,
     ATTR_FOREGROUND},  // SPAN_MATH_DISPLAY
    {ansi_seq("\x1b[4;34m"), ansi_seq("\x1b[0m"), ATTR_UNDERLINE | ATTR_FOREGROUND,
     ATTR_ALL},                                                                   // SPAN_WIKILINK
    {ansi_seq("\x1b[4m"), ansi_seq("\x1b[24m"), ATTR_UNDERLINE, ATTR_UNDERLINE},  // SPAN_U
    {ansi_seq("\x1b[36m"), ansi_seq("\x1b[39m"), ATTR_FOREGROUND,
     ATTR_FOREGROUND},                   // SPAN_COMPONENT
    {{nullptr, 0}, {nullptr, 0}, 0, 0},  // SPAN_SPAN
};

const LinkDetail* link_of(const void* detail) {
    static constexpr LinkDetail zero = {};
    return detail ? static_cast<const LinkDetail*>(detail) : &zero;
}

// A footnote reference: its number, in the look of a link's reference, as
// "[^n]".
void footnote_ref(AnsiState* s, const FootnoteRefDetail* d) {
    layout_before_text(&s->layout);
    ansi_url_style_open(s);
    uint32_t cols = layout_footnote_ref(&s->layout, d->number);
    ansi_url_style_close(s);
    layout_advance(&s->layout, cols);
}

}  // namespace

void ansi_esc_str(AnsiState* s, const char* seq) {
    if (!(s->flags & ANSI_PLAIN)) writer_put(&s->out, seq, uint32_t(strlen(seq)));
}

void ansi_shown_url(AnsiState* s, const AttrString* href) {
    uint32_t from = layout_mark(&s->layout);
    writer_lit(&s->out, " (");
    ansi_attr_string(s, href);
    writer_byte(&s->out, ')');
    layout_account(&s->layout, from);
}

void ansi_attr_string(AnsiState* s, const AttrString* str) {
    write_attr_string(&s->out, str, ansi_sanitise, 0);
}

namespace {

// The style stack's operations, inline in the span callbacks, which call
// them for every styled span.
[[gnu::always_inline]] inline void style_push(AnsiState* s, AnsiSeq open, uint8_t attrs) {
    note_word_styles(s);
    ansi_esc_seq(s, open);
    uint32_t depth = s->style_depth++;
    if (depth < ANSI_STYLE_MAX) s->styles[depth] = AnsiStyle{open, attrs};
    if (depth == 0) s->layout.hooks_idle = 0;
}

[[gnu::always_inline]] inline void style_pop(AnsiState* s, AnsiSeq close, uint8_t resets) {
    note_word_styles(s);
    if (s->style_depth && --s->style_depth == 0) s->layout.hooks_idle = 1;
    if (s->style_depth < s->word_depth && !s->word_saved && s->layout.width) save_word_styles(s);
    ansi_esc_seq(s, close);
    reapply(s, resets);
}

}  // namespace

void ansi_url_style_open(AnsiState* s) {
    style_push(s, ansi_seq("\x1b[2;34m"), ATTR_INTENSITY | ATTR_FOREGROUND);
}

void ansi_url_style_close(AnsiState* s) {
    style_pop(s, ansi_seq("\x1b[22;39m"), ATTR_INTENSITY | ATTR_FOREGROUND);
}

void ansi_style_push(AnsiState* s, AnsiSeq open, uint8_t attrs) {
    style_push(s, open, attrs);
}

void ansi_style_pop(AnsiState* s, AnsiSeq close, uint8_t resets) {
    style_pop(s, close, resets);
}

void ansi_line_end(void* owner) {
    AnsiState* s = state_of(owner);
    if (!s->style_depth && !s->layout.wrapping) return;
    if (!styles_at_row_end(s).depth) return;
    ansi_esc(s, "\x1b[0m");
    s->styles_reset = 1;
}

// After a line end reset the styles, or a prefix (whose bars end in their
// own resets) was written, the open styles are written again.
void ansi_line_start(void* owner) {
    AnsiState* s = state_of(owner);
    if (!s->style_depth && !s->layout.wrapping) return;
    StyleView v = styles_at_row_end(s);
    if (!v.depth) return;
    if (s->styles_reset || s->layout.prefix.size || s->layout.hidden) reapply_view(s, v, ATTR_ALL);
    s->styles_reset = 0;
}

int ansi_enter_span(SpanType type, const void* detail, void* userdata) {
    AnsiState* s = state_of(userdata);
    if (type == SPAN_IMG) {
        if (s->layout.width && s->image_depth == 0) reader_image_enter(s);
        s->image_depth++;
        return 0;
    }
    if (type == SPAN_FOOTNOTE_REF && s->image_depth == 0 && detail) {
        footnote_ref(s, static_cast<const FootnoteRefDetail*>(detail));
        return 0;
    }
    if (s->image_depth > 0 || type < 0 || type > SPAN_SPAN) return 0;
    if (type == SPAN_A && link_of(detail)->href.size > 0 && !(s->flags & ANSI_PLAIN)) {
        ansi_esc(s, "\x1b]8;;");
        write_attr_string(&s->out, &link_of(detail)->href, ansi_sanitise_uri, 0);
        ansi_esc(s, "\x1b\\");
    }
    const SpanStyle& st = SPAN_STYLES[type];
    if (st.open.bytes) style_push(s, st.open, st.attrs);
    return 0;
}

int ansi_leave_span(SpanType type, const void* detail, void* userdata) {
    AnsiState* s = state_of(userdata);
    if (type == SPAN_IMG) {
        s->image_depth--;
        if (s->image_depth == 0 && (s->layout.width || (s->flags & ANSI_URL_REFS)))
            reader_image_leave(s, link_of(detail));
        return 0;
    }
    if (s->image_depth > 0 || type < 0 || type > SPAN_SPAN) return 0;
    const SpanStyle& st = SPAN_STYLES[type];
    if (st.close.bytes) style_pop(s, st.close, st.resets);
    if (type != SPAN_A) return 0;
    const LinkDetail* d = link_of(detail);
    if (d->href.size == 0) return 0;
    ansi_esc(s, "\x1b]8;;\x1b\\");
    if (s->flags & ANSI_URL_REFS) {
        reader_link_leave(s, d);
    } else if ((s->flags & ANSI_SHOW_URLS) && !d->autolink) {
        ansi_esc(s, "\x1b[2;34m");
        ansi_shown_url(s, &d->href);
        ansi_esc(s, "\x1b[0m");
        reapply(s, ATTR_ALL);
    }
    return 0;
}

namespace {

// The text callbacks' common cases are kept apart and reached by tail
// calls, so that none of them pays for the registers the others need.

// A code line's first text: the line's prefix, then the text.
[[gnu::noinline]] int code_line_text(AnsiState* s, const char* text, unsigned size) {
    s->code_line_start = 0;
    // Exactly the bytes recorded as the block's indent.
    layout_code_line(&s->layout, s->code_lead, s->code_lead_size);
    ansi_sanitise(&s->out, text, size);
    return 0;
}

// A code line's end; an empty line keeps the bar, so the block reads as one.
[[gnu::noinline]] int code_line_end(AnsiState* s) {
    if (s->code_bar && s->code_line_start)
        layout_code_line(&s->layout, s->code_lead, s->code_lead_size);
    writer_byte(&s->out, '\n');
    s->code_line_start = 1;
    return 0;
}

[[gnu::noinline]] int code_text(AnsiState* s, const char* text, unsigned size) {
    if (size == 1 && text[0] == '\n') return code_line_end(s);
    if (s->code_line_start) return code_line_text(s, text, size);
    ansi_sanitise(&s->out, text, size);
    return 0;
}

}  // namespace

namespace {

[[gnu::noinline]] int other_text(AnsiState* s, TextType type, const char* text, unsigned size);

}  // namespace

int ansi_text(TextType type, const char* text, unsigned size, void* userdata) {
    AnsiState* s = state_of(userdata);
    // Paragraph text and code lines first, with nothing else to look at.
    if (!(s->frontmatter_hidden | s->frontmatter_shown)) {
        if (s->in_code_block) {
            if (type == TEXT_CODE) return code_text(s, text, size);
        } else if (layout_is_line_text(type)) {
            return layout_line_text(&s->layout, text, size, ansi_sanitise);
        }
    }
    return other_text(s, type, text, size);
}

namespace {

int other_text(AnsiState* s, TextType type, const char* text, unsigned size) {
    if (s->frontmatter_hidden) return 0;
    if (!s->in_code_block && !s->frontmatter_shown && type != TEXT_HTML)
        layout_before_text(&s->layout);
    if (s->frontmatter_shown) {
        ansi_sanitise(&s->out, text, size);
        s->layout.line = text[size - 1] == '\n' ? LINE_EMPTY : LINE_OPEN;
        return 0;
    }
    Layout* l = &s->layout;
    switch (type) {
        case TEXT_NULLCHAR: {
            uint32_t from = layout_mark(l);
            writer_lit(&s->out, REPLACEMENT);
            layout_account(l, from);
            break;
        }
        case TEXT_BR:
            layout_break(l);
            break;
        case TEXT_SOFTBR:
            layout_inline_soft_break(l, s->image_depth > 0);
            break;
        case TEXT_ENTITY: {
            uint32_t from = layout_mark(l);
            render_entity(&s->out, text, size, ansi_sanitise);
            layout_account(l, from);
            break;
        }
        case TEXT_HTML:
            if (s->html_block) reader_html_text(s, text, size);
            break;
        case TEXT_CODE:
            if (s->in_code_block)
                code_text(s, text, size);
            else
                layout_text(l, text, size, ansi_sanitise);
            break;
        default:  // TEXT_NORMAL, TEXT_MATH
            layout_text(l, text, size, ansi_sanitise);
            break;
    }
    return 0;
}

}  // namespace
