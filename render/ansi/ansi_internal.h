// Terminal renderer internals: the per-call state and what its two files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/parser.h"
#include "render/ansi/ansi.h"
#include "render/common/code_records.h"
#include "render/common/layout.h"
#include "render/common/layout_html.h"
#include "render/common/layout_table.h"
#include "render/common/writer.h"

// SGR attributes a style sets and a closing sequence resets.
enum AnsiAttr : uint8_t {
    ATTR_INTENSITY = 0x1,  // bold or dim; "\x1b[22m" resets it
    ATTR_ITALIC = 0x2,
    ATTR_UNDERLINE = 0x4,
    ATTR_STRIKE = 0x8,
    ATTR_FOREGROUND = 0x10,
    ATTR_ALL = 0x1F,  // "\x1b[0m"
};

// An escape sequence and its length (sequences are written often).
struct AnsiSeq {
    const char* bytes;
    uint32_t size;
};

template <size_t N>
constexpr AnsiSeq ansi_seq(const char (&literal)[N]) {
    return AnsiSeq{literal, uint32_t(N - 1)};
}

struct AnsiStyle {
    AnsiSeq open;   // the sequence that turns it on
    uint8_t attrs;  // AnsiAttr bits it sets
};

// Styles open across a line break are re-applied after the next prefix;
// deeper nesting still renders, only without that re-application.
constexpr uint32_t ANSI_STYLE_MAX = 64;

struct AnsiState {
    uint32_t flags;                    // the renderer flags
    int image_depth;                   // open image spans: no styles, soft breaks as spaces
    int in_code_block;                 // inside a code block
    int code_line_start;               // the next code text begins a code line
    const char* code_lead;             // written after the prefix of every code line
    uint32_t code_lead_size;           // its length
    int code_bar;                      // the lead is a bar: empty code lines get it too
    int component_depth;               // open block components
    int frontmatter_hidden;            // the current front matter's text is dropped
    int frontmatter_shown;             // the current front matter is written, dimmed
    int styles_reset;                  // a line end reset the open styles
    uint32_t style_depth;              // open styles (may exceed ANSI_STYLE_MAX)
    AnsiStyle styles[ANSI_STYLE_MAX];  // open inline and block styles, outermost first
    // With a width: the styles open at the start of the current word (the
    // layout's word_epoch = word_epoch_seen), for a wrap that moves it to
    // the next row. Their depth is noted at the word's first style change;
    // they stay the first entries of `styles` until a close goes below that
    // depth, which copies them to saved_styles first.
    uint32_t word_epoch_seen;
    uint32_t word_depth;
    int word_saved;
    AnsiStyle saved_styles[ANSI_STYLE_MAX];
    CodeRecordList records;  // code blocks seen (ANSI_META only)
    TableLayout table;       // with a width: the table being collected
    // With a width (the reader layout):
    uint32_t ref_count;  // link references numbered so far (ANSI_URL_REFS)
    ByteBuffer refs;     // "[n]: destination" lines waiting for the end of the block
    int html_block;      // inside a raw HTML block: its text is shown, tags stripped
    HtmlText html;       // where that text stands
    Layout layout;       // container stack and line state
    Writer out;          // buffered output; out.position gives the ANSI_META offsets; last, so the
                         // fields before it can be zeroed without its buffer
};

// Escape path: writes the sequence only when escapes are allowed.
template <size_t N>
inline void ansi_esc(AnsiState* s, const char (&seq)[N]) {
    if (!(s->flags & ANSI_PLAIN)) writer_put(&s->out, seq, uint32_t(N - 1));
}
void ansi_esc_str(AnsiState* s, const char* seq);
inline void ansi_esc_seq(AnsiState* s, AnsiSeq seq) {
    if (!(s->flags & ANSI_PLAIN) && !writer_put_short(&s->out, seq.bytes, seq.size))
        writer_put(&s->out, seq.bytes, seq.size);
}

// Writes document bytes with every control character (C0 but tab and LF,
// DEL, C1) and every byte that is not well-formed UTF-8 replaced by U+FFFD,
// so that no document reaches the terminal's control functions. An EscapeFn.
void ansi_sanitise(Writer* w, const char* bytes, uint32_t n);

// The same for a URI inside an OSC 8 string, where tab and LF would end or
// break the sequence: every C0 byte and DEL becomes "%XX".
void ansi_sanitise_uri(Writer* w, const char* bytes, uint32_t n);

// Writes an AttrString sanitised, entity parts decoded.
void ansi_attr_string(AnsiState* s, const AttrString* str);
// Writes " (URL)" after a link or image, its columns counted; the caller
// sets its style around it.
void ansi_shown_url(AnsiState* s, const AttrString* href);

// The look of a destination shown beside its text (its URL, its reference
// number), dim blue: opened and closed on the style stack, so that the
// styles around it come back after it.
void ansi_url_style_open(AnsiState* s);
void ansi_url_style_close(AnsiState* s);

// Layout hooks: close open styles before a line end, reopen after a
// prefix.
void ansi_line_end(void* owner);
void ansi_line_start(void* owner);

// Opens a style (escape written, remembered for line breaks) and closes the
// innermost one with `close`, which resets `resets`; styles outside it that
// the close reset are written again. Without a width the line hooks are
// installed only while a style is open.
void ansi_style_push(AnsiState* s, AnsiSeq open, uint8_t attrs);
void ansi_style_pop(AnsiState* s, AnsiSeq close, uint8_t resets);

// Colour of an alert type or component name, or null.
const char* ansi_alert_colour(const char* name, uint32_t size);

// Span and text callbacks (ansi_inline.cpp).
int ansi_enter_span(SpanType type, const void* detail, void* userdata);
int ansi_leave_span(SpanType type, const void* detail, void* userdata);
int ansi_text(TextType type, const char* text, unsigned size, void* userdata);

// The reader layout, with a width (ansi_reader.cpp): headings by level, the
// code-block label, images, link references and the text of HTML blocks.
void reader_heading_enter(AnsiState* s, const HeadingDetail* d);
void reader_heading_leave(AnsiState* s, const HeadingDetail* d);
void reader_code_label(AnsiState* s, const CodeDetail* d);
void reader_link_leave(AnsiState* s, const LinkDetail* d);
void reader_image_enter(AnsiState* s);
void reader_image_leave(AnsiState* s, const LinkDetail* d);
void reader_block_leave(AnsiState* s);
void reader_html_enter(AnsiState* s);
void reader_html_text(AnsiState* s, const char* text, uint32_t size);
void reader_html_leave(AnsiState* s);
