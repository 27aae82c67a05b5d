// Line layout shared by the terminal, plain-text and Markdown renderers:
// the stack of open containers (quotes, alerts, lists, items) with the bytes
// each puts in front of a line, blank-line separation, list numbering, line
// ends, and the text itself: its column, and wrapping at a width with the
// prefixes repeated on every row. Each renderer configures the glyphs; the
// rules live here once.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/byte_buffer.h"
#include "render/common/escape.h"
#include "render/common/writer.h"

// Columns to wrap at travel in the top bits of the renderer flags of the
// renderers that lay out lines (terminal and plain text); 0 means lines are
// never wrapped.
constexpr uint32_t RENDER_WIDTH_SHIFT = 20;
constexpr uint32_t RENDER_WIDTH_MAX = 4095;
inline uint32_t render_width(uint32_t render_flags) {
    return render_flags >> RENDER_WIDTH_SHIFT;
}

// Containers past this many with a prefix of their own are drawn as one
// compact marker with their count ("│×4000"), so that a line's prefix, and
// with it the output of deeply nested lazy lines, stays bounded. With a
// width, containers are also compacted once their prefixes would take more
// than half of it.
constexpr uint32_t LAYOUT_SHOWN_MAX = 16;

// Markdown output repeats no prefix longer than this on the lines a break
// inside a paragraph starts: they are lazy continuation lines, read back the
// same, so deeply nested lazy input stays linear in the output.
constexpr uint32_t LAYOUT_LAZY_AFTER = 64;

enum LayoutFrameKind : uint8_t {
    FRAME_QUOTE,  // block quote, or an alert shown as one
    FRAME_ALERT,  // alert bar (terminal)
    FRAME_LIST,   // a list: numbering and tightness, no bytes of its own
    FRAME_ITEM,   // list item: indentation of its continuation lines
};

struct LayoutFrame {
    LayoutFrameKind kind;
    uint8_t tight;         // FRAME_LIST: no blank lines between its items and blocks
    uint8_t ordered;       // FRAME_LIST: items are numbered
    char marker;           // FRAME_LIST: bullet or number delimiter, when a renderer picks one
    uint8_t has_prefix;    // the frame was opened with prefix bytes
    uint8_t hidden;        // past the shown depth: counted in the compact marker instead
    uint32_t next_number;  // FRAME_LIST, ordered: number of the next item
    uint32_t prefix_end;   // end of this frame's bytes in Layout::prefix
    uint32_t blank_end;    // end of this frame's bytes in Layout::blank
    uint32_t prefix_cols;  // columns of Layout::prefix up to prefix_end
};

// What an empty separator line holds.
enum BlankStyle : uint8_t {
    BLANK_EMPTY,            // "\n" (plain text)
    BLANK_FRAMES,           // the blank forms without trailing spaces, "\n" (Markdown: ">")
    BLANK_EMPTY_THEN_BARS,  // "\n"; inside an alert also a line of the forms up to its bar
};

// Where the current output line stands.
enum LineState : uint8_t {
    LINE_EMPTY,   // nothing written since the last "\n"
    LINE_MARKER,  // prefix and a list marker only: the item's first block continues here
    LINE_OPEN,    // content written; a new block first ends the line
};

// Longest prefix whose columns Layout remembers (bytes; a styled bar with
// its escape sequences fits).
constexpr uint32_t LAYOUT_MEASURED_MAX = 32;

struct Layout {
    Writer* out;
    BlankStyle blank_style;
    LineState line;
    int need_blank_line;  // the next block is preceded by a separator line
    // Called before every "\n" the layout writes and after every prefix (the
    // terminal renderer closes and reopens its styles there); may be null.
    void (*line_end_hook)(void* owner);
    void (*line_start_hook)(void* owner);
    void* owner;
    // The hooks have nothing to do (the renderer has no style open): only a
    // wrap calls them then.
    int hooks_idle;
    LayoutFrame* frames;  // open containers, outermost first
    uint32_t depth;
    uint32_t capacity;
    uint32_t lost;         // pushes that failed to allocate; their pops are absorbed
    ByteBuffer prefix;     // every shown frame's line prefix, concatenated
    ByteBuffer blank;      // every shown frame's separator-line form, concatenated
    uint32_t prefix_cols;  // columns of `prefix`
    // The last prefix or marker measured (not one of spaces only) and its
    // columns: documents draw the same few over and over.
    char measured[LAYOUT_MEASURED_MAX];
    uint32_t measured_size;  // 0: none yet
    uint32_t measured_cols;
    uint32_t shown;   // open frames with their prefix bytes in `prefix`
    uint32_t hidden;  // open frames past those, drawn as the compact marker
    // The compact marker: open, the count of hidden frames, close. Null
    // open: frames are never hidden (Markdown, where every prefix counts).
    const char* compact_open;
    uint32_t compact_open_size;
    const char* compact_close;
    uint32_t compact_close_size;
    uint32_t compact_cols;  // columns of open and close
    // Breaks inside a paragraph write no prefix once it is longer than this
    // many bytes (0: always): Markdown reads such lines back as lazy
    // continuation lines, so deep nesting costs nothing per line.
    uint32_t lazy_after;
    // Wrapping. Positions are writer positions (Writer::position).
    uint32_t width;       // columns to wrap at; 0: lines are never wrapped
    uint32_t column;      // columns on the current line so far, prefix included
    uint32_t row_cols;    // columns of the current row's prefix
    uint32_t break_at;    // where the row may end: before the last run of spaces
    uint32_t word_start;  // after that run: the word a wrap moves to the next row
    uint32_t word_cols;   // columns written since word_start
    int can_break;        // break_at and word_start hold for the current row
    int wrapping;         // the line hooks run for a wrap at break_at
    uint32_t word_epoch;  // counts word starts (renderers compare it to keep what a wrap needs)
    int mark_held;        // the writer holds bytes for layout_account only
    ByteBuffer carry;     // the word being moved to the next row
};

void layout_init(Layout* l, Writer* out, BlankStyle style);
void layout_free(Layout* l);

// Opens a container whose lines start with `prefix` and whose separator
// lines hold `blank`. Returns the frame, or null when it could not be stored
// (the container then adds nothing; its pop is still balanced).
LayoutFrame* layout_push(Layout* l, LayoutFrameKind kind, const char* prefix, uint32_t prefix_size,
                         const char* blank, uint32_t blank_size);
void layout_pop(Layout* l);

// Innermost open frame, or null.
inline LayoutFrame* layout_top(Layout* l) {
    return l->depth ? &l->frames[l->depth - 1] : nullptr;
}

// Innermost open list (the one a new item belongs to), or null.
LayoutFrame* layout_list(Layout* l);

// The number of the next item of the innermost ordered list, advancing it.
uint32_t layout_take_number(Layout* l);

// Writes "\n" (after the line-end hook) and marks the line empty; without
// a width inline, as every line end passes here.
void layout_newline_wrapped(Layout* l);
inline void layout_newline(Layout* l) {
    if (l->width) {
        layout_newline_wrapped(l);
        return;
    }
    if (l->line_end_hook && !l->hooks_idle) l->line_end_hook(l->owner);
    writer_byte(l->out, '\n');
    l->line = LINE_EMPTY;
}

// Sets the compact marker (see LAYOUT_SHOWN_MAX); bytes must outlive the layout.
void layout_set_compact(Layout* l, const char* open, uint32_t open_size, const char* close,
                        uint32_t close_size);

// Text of the document: written through `escape`; with a width it is
// word-wrapped, a row ending before the word that would pass the width
// (its spaces dropped) and a word longer than a row broken at the width.
// `escape` must pass printable ASCII through unchanged: wrapping writes
// runs of it as they stand.
void layout_wrap_text(Layout* l, const char* text, uint32_t size, EscapeFn escape);
inline void layout_text(Layout* l, const char* text, uint32_t size, EscapeFn escape) {
    if (l->width) {
        layout_wrap_text(l, text, size, escape);
        return;
    }
    escape(l->out, text, size);
    l->line = LINE_OPEN;
}

// Whether a text of this type outside code blocks is text of the line,
// written through layout_text (plain, code span and math text). The type is
// masked, not checked: a renderer writes a type it does not know as text.
inline bool layout_is_line_text(TextType type) {
    constexpr uint32_t LINE_TEXT = 1u << TEXT_NORMAL | 1u << TEXT_CODE | 1u << TEXT_MATH;
    return (LINE_TEXT >> (uint32_t(type) & 31)) & 1;
}

// A text callback's text of the line: layout_before_text, then
// layout_text. Returns 0, so that the callback can end with it; inline
// for text that continues a line without a width.
int layout_line_text_full(Layout* l, const char* text, uint32_t size, EscapeFn escape);
inline int layout_line_text(Layout* l, const char* text, uint32_t size, EscapeFn escape) {
    if (l->width || l->line == LINE_EMPTY) return layout_line_text_full(l, text, size, escape);
    l->line = LINE_OPEN;
    escape(l->out, text, size);
    return 0;
}

// The same for text written as it stands (the plain-text renderer).
inline int layout_line_text_plain(Layout* l, const char* text, uint32_t size) {
    if (l->width || l->line == LINE_EMPTY) return layout_line_text_full(l, text, size, write_plain);
    l->line = LINE_OPEN;
    writer_put(l->out, text, size);
    return 0;
}

// Marks where the renderer starts writing something the layout should count
// (a list marker, a decoded entity): returns the writer position, and with
// a width keeps the bytes from there in the writer's buffer until
// layout_account has measured them.
inline uint32_t layout_mark(Layout* l) {
    Writer* w = l->out;
    if (l->width && !w->holding) {
        w->hold_from = w->position;
        w->holding = 1;
        l->mark_held = 1;
    }
    return w->position;
}

// layout_text for text written as it stands (the plain-text renderer): the
// bytes are copied inline when there is no width.
inline void layout_text_plain(Layout* l, const char* text, uint32_t size) {
    if (l->width) {
        layout_wrap_text(l, text, size, write_plain);
        return;
    }
    writer_put(l->out, text, size);
    l->line = LINE_OPEN;
}

// Counts what the renderer wrote since layout_mark returned `from` as text
// of the line: with a width, the row wraps before it when it passes the
// width and the row can break.
void layout_account_wrapped(Layout* l, uint32_t from);
inline void layout_account(Layout* l, uint32_t from) {
    if (l->width) {
        layout_account_wrapped(l, from);
        return;
    }
    l->line = LINE_OPEN;
}

// The same for bytes whose columns the renderer knows (a list marker, level
// marks), written without layout_mark: nothing is measured.
void layout_advance_wrapped(Layout* l, uint32_t cols);
inline void layout_advance(Layout* l, uint32_t cols) {
    if (l->width) {
        layout_advance_wrapped(l, cols);
        return;
    }
    l->line = LINE_OPEN;
}

// Writes the compact marker of the hidden frames (see LAYOUT_SHOWN_MAX);
// returns its columns.
uint32_t layout_write_compact(Layout* l);

// Starts a code line: the prefix (and compact marker), then `lead`. Code
// lines are never wrapped.
inline void layout_code_line(Layout* l, const char* lead, uint32_t lead_size) {
    writer_put(l->out, l->prefix.data, l->prefix.size);
    if (l->hidden) layout_write_compact(l);
    writer_put(l->out, lead, lead_size);
}

// Copies the bytes every line starts with (the prefix and the compact
// marker) into dst, at most cap bytes; returns the bytes copied.
uint32_t layout_copy_prefix(const Layout* l, char* dst, uint32_t cap);

// Ends the current line if anything is on it.
inline void layout_end_line(Layout* l) {
    if (l->line != LINE_EMPTY) layout_newline(l);
}

// Writes the line prefix (then the line-start hook) and marks the line
// open; inline for the common case of no width and no hidden frames.
void layout_prefix_full(Layout* l);
inline void layout_prefix(Layout* l) {
    if (l->width || l->hidden) {
        layout_prefix_full(l);
        return;
    }
    writer_put(l->out, l->prefix.data, l->prefix.size);
    l->line = LINE_OPEN;
    if (l->line_start_hook && !l->hooks_idle) l->line_start_hook(l->owner);
}

// A break inside a block: newline, then the prefix of the next line (none
// past `lazy_after`).
void layout_break_lazy(Layout* l);
inline void layout_break(Layout* l) {
    if (l->lazy_after && l->prefix.size > l->lazy_after) {
        layout_break_lazy(l);
        return;
    }
    layout_newline(l);
    layout_prefix(l);
}

// layout_wrap_text of one space (a soft break when wrapping).
void layout_wrap_space(Layout* l);

// A soft line break: a space when wrapping, else a break.
inline void layout_soft_break(Layout* l) {
    if (l->width)
        layout_wrap_space(l);
    else
        layout_break(l);
}

// A soft line break in inline text: inside an image's description, which
// stays on one line, it is a space.
inline void layout_inline_soft_break(Layout* l, bool in_image) {
    if (in_image)
        layout_text(l, " ", 1, write_plain);
    else
        layout_soft_break(l);
}

// Writes the pending separator line, if one is due: never directly inside a
// tight list (that would loosen it when read back).
void layout_separate(Layout* l);

// Text that arrives on an empty line (in a tight item, after a nested
// block) starts a line of its own, separated and prefixed like a paragraph.
void layout_text_line(Layout* l);
inline void layout_before_text(Layout* l) {
    if (l->line == LINE_EMPTY) layout_text_line(l);
}

// Starts a container (list, quote, table) or a block that writes its own
// prefixes: right after a fresh list marker nothing happens (it continues
// that line); otherwise the open line ends and the separator is written.
inline void layout_container_start(Layout* l) {
    if (l->line == LINE_MARKER) return;
    layout_end_line(l);
    layout_separate(l);
}

// Opens the list of a BLOCK_UL or BLOCK_OL event (detail may be null): starts
// it as a container and pushes its frame with the numbering and tightness
// of the detail. Returns the frame (for a renderer's marker), or null when
// it could not be stored.
LayoutFrame* layout_list_enter(Layout* l, BlockType type, const void* detail);

// Opens an item once its marker is written: its continuation lines are
// indented by `indent`, its separator lines hold `blank`, and its first block
// continues on the marker's line.
void layout_item_open(Layout* l, const char* indent, uint32_t indent_size, const char* blank,
                      uint32_t blank_size);

// Footnotes, as numbered notes after the document. A reference shows the
// note's number as "[^2]": layout_footnote_ref writes that and returns its
// columns, for the renderer to count with layout_advance once its styles
// are written.
uint32_t layout_footnote_ref(Layout* l, uint32_t number);

// A note starts a line of its own straight after the one before (the notes
// read as a list): layout_footnote_start ends the open line and writes the
// prefix; the renderer writes the note's mark ("[^2]: ", through
// layout_footnote_ref and ": "), then layout_footnote_open opens the note
// as an item whose continuation lines are indented to the text after the
// mark (`cols` columns). layout_item_close closes it.
void layout_footnote_start(Layout* l);
void layout_footnote_open(Layout* l, uint32_t cols);

// Closes an item: ends its open line and pops its frame.
inline void layout_item_close(Layout* l) {
    layout_end_line(l);
    layout_pop(l);
}

// Closes a container (list, quote, alert): what follows is separated.
inline void layout_container_end(Layout* l) {
    layout_pop(l);
    l->need_blank_line = 1;
}

// Ends a block written on open lines (paragraph, heading, rule): ends the
// line; what follows is separated.
inline void layout_block_end(Layout* l) {
    layout_end_line(l);
    l->need_blank_line = 1;
}

// Ends a block that wrote its own lines, each ending in "\n" (code): the line
// is empty; what follows is separated.
inline void layout_lines_end(Layout* l) {
    l->line = LINE_EMPTY;
    l->need_blank_line = 1;
}

// Length of the line prefix without its trailing spaces: what an empty line
// inside the containers holds ("> " gives ">").
inline uint32_t layout_prefix_trimmed(const Layout* l) {
    uint32_t n = l->prefix.size;
    while (n && l->prefix.data[n - 1] == ' ') n--;
    return n;
}

// Starts a block's first line: right after a fresh list marker it continues
// that line when `after_marker` is set; otherwise it ends the open line,
// separates and, when `with_prefix` is set, writes the prefix.
void layout_block_start(Layout* l, int after_marker, int with_prefix);
