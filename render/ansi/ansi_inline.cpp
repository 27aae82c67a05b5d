// Terminal renderer: spans, texts, the style stack and the sanitiser that
// keeps document bytes from acting as terminal control functions.
#include <cstring>

#include "render/ansi/ansi_internal.h"
#include "render/common/escape.h"

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// Printable ASCII, tab and LF pass in runs; everything else is looked at.
struct PassTable {
    bool pass[256];
};
constexpr PassTable make_pass_table() {
    PassTable t = {};
    for (int b = 0x20; b < 0x7F; b++) t.pass[b] = true;
    t.pass[int('\t')] = true;
    t.pass[int('\n')] = true;
    return t;
}
constexpr PassTable PASS = make_pass_table();

bool is_cont(const char* p) {
    return (uint8_t(*p) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at p (lead byte 0x80 or above),
// or 0. Overlong forms and values past U+10FFFF are refused: a decoder that
// accepted them could see a control character. Surrogates are accepted, as
// entity decoding writes them.
uint32_t utf8_length(const char* p, uint32_t avail) {
    uint8_t c = uint8_t(p[0]);
    if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && is_cont(p + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (avail < 3 || !is_cont(p + 1) || !is_cont(p + 2)) return 0;
        return c == 0xE0 && uint8_t(p[1]) < 0xA0 ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (avail < 4 || !is_cont(p + 1) || !is_cont(p + 2) || !is_cont(p + 3)) return 0;
        if (c == 0xF0 && uint8_t(p[1]) < 0x90) return 0;
        if (c == 0xF4 && uint8_t(p[1]) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

AnsiState* state_of(void* userdata) {
    return static_cast<AnsiState*>(userdata);
}

void reapply(AnsiState* s, uint8_t resets) {
    uint32_t n = s->style_depth < ANSI_STYLE_MAX ? s->style_depth : ANSI_STYLE_MAX;
    for (uint32_t i = 0; i < n; i++)
        if (s->styles[i].attrs & resets) ansi_esc_str(s, s->styles[i].open);
}

struct SpanStyle {
    const char* open;
    const char* close;
    uint8_t attrs;   // set by open
    uint8_t resets;  // reset by close
};

// Indexed by SpanType; links, images and attribute spans are handled apart.
constexpr SpanStyle SPAN_STYLES[] = {
    {"\x1b[3m", "\x1b[23m", ATTR_ITALIC, ATTR_ITALIC},                      // SPAN_EM
    {"\x1b[1m", "\x1b[22m", ATTR_INTENSITY, ATTR_INTENSITY},                // SPAN_STRONG
    {"\x1b[4;34m", "\x1b[0m", ATTR_UNDERLINE | ATTR_FOREGROUND, ATTR_ALL},  // SPAN_A
    {nullptr, nullptr, 0, 0},                                               // SPAN_IMG
    {"\x1b[36m", "\x1b[39m", ATTR_FOREGROUND, ATTR_FOREGROUND},             // SPAN_CODE
    {"\x1b[9m", "\x1b[29m", ATTR_STRIKE, ATTR_STRIKE},                      // SPAN_DEL
    {"\x1b[33m", "\x1b[39m", ATTR_FOREGROUND, ATTR_FOREGROUND},             // SPAN_MATH
    {"\x1b[33m", "\x1b[39m", ATTR_FOREGROUND, ATTR_FOREGROUND},             // SPAN_MATH_DISPLAY
    {"\x1b[4;34m", "\x1b[0m", ATTR_UNDERLINE | ATTR_FOREGROUND, ATTR_ALL},  // SPAN_WIKILINK
    {"\x1b[4m", "\x1b[24m", ATTR_UNDERLINE, ATTR_UNDERLINE},                // SPAN_U
    {"\x1b[36m", "\x1b[39m", ATTR_FOREGROUND, ATTR_FOREGROUND},             // SPAN_COMPONENT
    {nullptr, nullptr, 0, 0},                                               // SPAN_SPAN
};

const LinkDetail* link_of(const void* detail) {
    static constexpr LinkDetail zero = {};
    return detail ? static_cast<const LinkDetail*>(detail) : &zero;
}

}  // namespace

void ansi_esc_str(AnsiState* s, const char* seq) {
    if (!(s->flags & ANSI_PLAIN)) writer_put(&s->out, seq, uint32_t(strlen(seq)));
}

// True when one of the 8 bytes is below 0x20 or 0x7F and above. Without a
// byte of 0x80 or above, adding 1 to each byte carries into no neighbour.
static inline bool word_needs_look(uint64_t x) {
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    return (((x - 0x20 * ONES) & ~x) | x | (x + ONES)) & HIGH;
}

void ansi_sanitise(Writer* w, const char* bytes, uint32_t n) {
    uint32_t run = 0, i = 0;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t x;
            memcpy(&x, bytes + i, 8);
            if (!word_needs_look(x)) {
                i += 8;
                continue;
            }
        }
        uint8_t c = uint8_t(bytes[i]);
        if (PASS.pass[c]) {
            i++;
            continue;
        }
        uint32_t bad = 1;
        if (c >= 0x80) {
            uint32_t len = utf8_length(bytes + i, n - i);
            // U+0080 to U+009F (C2 80 to C2 9F) are the C1 controls.
            bool c1 = len == 2 && c == 0xC2 && uint8_t(bytes[i + 1]) < 0xA0;
            if (len && !c1) {
                i += len;
                continue;
            }
            if (c1) bad = 2;
        }
        writer_put(w, bytes + run, i - run);
        writer_lit(w, REPLACEMENT);
        i += bad;
        run = i;
    }
    writer_put(w, bytes + run, n - run);
}

void ansi_sanitise_uri(Writer* w, const char* bytes, uint32_t n) {
    static const char hex[] = "0123456789ABCDEF";
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint8_t c = uint8_t(bytes[i]);
        if (c >= 0x20 && c != 0x7F) continue;
        ansi_sanitise(w, bytes + run, i - run);
        char esc[3] = {'%', hex[c >> 4], hex[c & 0xF]};
        writer_put(w, esc, 3);
        run = i + 1;
    }
    ansi_sanitise(w, bytes + run, n - run);
}

void ansi_attr_string(AnsiState* s, const AttrString* str) {
    write_attr_string(&s->out, str, ansi_sanitise, 0);
}

void ansi_style_push(AnsiState* s, const char* open, uint8_t attrs) {
    ansi_esc_str(s, open);
    if (s->style_depth < ANSI_STYLE_MAX) s->styles[s->style_depth] = AnsiStyle{open, attrs};
    s->style_depth++;
}

void ansi_style_pop(AnsiState* s, const char* close, uint8_t resets) {
    if (s->style_depth) s->style_depth--;
    ansi_esc_str(s, close);
    reapply(s, resets);
}

void ansi_line_end(void* owner) {
    AnsiState* s = state_of(owner);
    if (!s->style_depth) return;
    ansi_esc(s, "\x1b[0m");
    s->styles_reset = 1;
}

// After a line end reset the styles, or a prefix (whose bars end in their
// own resets) was written, the open styles are written again.
void ansi_line_start(void* owner) {
    AnsiState* s = state_of(owner);
    if (!s->style_depth) return;
    if (s->styles_reset || s->layout.prefix.size) reapply(s, ATTR_ALL);
    s->styles_reset = 0;
}

int ansi_enter_span(SpanType type, const void* detail, void* userdata) {
    AnsiState* s = state_of(userdata);
    if (type == SPAN_IMG) {
        s->image_depth++;
        return 0;
    }
    if (s->image_depth > 0 || type < 0 || type > SPAN_SPAN) return 0;
    if (type == SPAN_A && link_of(detail)->href.size > 0 && !(s->flags & ANSI_PLAIN)) {
        ansi_esc(s, "\x1b]8;;");
        write_attr_string(&s->out, &link_of(detail)->href, ansi_sanitise_uri, 0);
        ansi_esc(s, "\x1b\\");
    }
    const SpanStyle& st = SPAN_STYLES[type];
    if (st.open) ansi_style_push(s, st.open, st.attrs);
    return 0;
}

int ansi_leave_span(SpanType type, const void* detail, void* userdata) {
    AnsiState* s = state_of(userdata);
    if (type == SPAN_IMG) {
        s->image_depth--;
        return 0;
    }
    if (s->image_depth > 0 || type < 0 || type > SPAN_SPAN) return 0;
    const SpanStyle& st = SPAN_STYLES[type];
    if (st.close) ansi_style_pop(s, st.close, st.resets);
    if (type != SPAN_A) return 0;
    const LinkDetail* d = link_of(detail);
    if (d->href.size == 0) return 0;
    ansi_esc(s, "\x1b]8;;\x1b\\");
    if ((s->flags & ANSI_SHOW_URLS) && !d->autolink) {
        ansi_esc(s, "\x1b[2;34m");
        writer_lit(&s->out, " (");
        ansi_attr_string(s, &d->href);
        writer_byte(&s->out, ')');
        ansi_esc(s, "\x1b[0m");
        reapply(s, ATTR_ALL);
    }
    return 0;
}

namespace {

void code_text(AnsiState* s, const char* text, unsigned size) {
    if (size == 1 && text[0] == '\n') {
        writer_byte(&s->out, '\n');
        s->code_line_start = 1;
        return;
    }
    if (s->code_line_start) {
        // Exactly the bytes recorded as the block's indent.
        writer_put(&s->out, s->layout.prefix.data, s->layout.prefix.size);
        writer_put(&s->out, s->code_lead, s->code_lead_size);
        s->code_line_start = 0;
    }
    ansi_sanitise(&s->out, text, size);
}

}  // namespace

int ansi_text(TextType type, const char* text, unsigned size, void* userdata) {
    AnsiState* s = state_of(userdata);
    if (s->frontmatter_hidden) return 0;
    if (!s->in_code_block && !s->frontmatter_shown && type != TEXT_HTML)
        layout_before_text(&s->layout);
    if (s->frontmatter_shown) {
        ansi_sanitise(&s->out, text, size);
        s->layout.line = text[size - 1] == '\n' ? LINE_EMPTY : LINE_OPEN;
        return 0;
    }
    switch (type) {
        case TEXT_NULLCHAR:
            writer_lit(&s->out, REPLACEMENT);
            break;
        case TEXT_BR:
            layout_break(&s->layout);
            return 0;
        case TEXT_SOFTBR:
            if (s->image_depth > 0) {
                writer_byte(&s->out, ' ');
                break;
            }
            layout_break(&s->layout);
            return 0;
        case TEXT_ENTITY:
            render_entity(&s->out, text, size, ansi_sanitise);
            break;
        case TEXT_HTML:
            return 0;
        case TEXT_CODE:
            if (s->in_code_block) {
                code_text(s, text, size);
                return 0;
            }
            ansi_sanitise(&s->out, text, size);
            break;
        default:  // TEXT_NORMAL, TEXT_MATH
            ansi_sanitise(&s->out, text, size);
            break;
    }
    s->layout.line = LINE_OPEN;
    return 0;
}
