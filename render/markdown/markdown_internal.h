// Markdown renderer internals: the per-call state and what its files share.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/byte_buffer.h"
#include "render/common/layout.h"
#include "render/common/writer.h"

// Pipe tables hold at most this many columns (the parser's own limit).
constexpr uint32_t MD_COLUMNS_MAX = 128;

// How a link is written back.
enum LinkForm : uint8_t {
    LINK_INLINE,  // [text](destination "title")
    LINK_ANGLE,   // <destination>, for autolinks
    LINK_BARE,    // the text alone, for "www." autolinks
};

// Links nest only through images; deeper nesting falls back to the inline form.
constexpr uint32_t MD_LINK_DEPTH_MAX = 16;

// Open inline components whose brackets are tracked; deeper ones always
// write theirs.
constexpr uint32_t MD_COMPONENT_DEPTH_MAX = 16;

// What a preserving render still has to write before the next content of a
// span, once the source shows how the span was written.
enum PendingOpen : uint8_t {
    PENDING_NONE,
    PENDING_AUTOLINK,   // "<" or nothing, as the link text stood
    PENDING_WIKILINK,   // "[[" or "[[target|", as the label stood
    PENDING_COMPONENT,  // the "[" of an inline component that has content
};

// Where the next content of a preserving render stands.
enum LineStart : uint8_t {
    LS_NONE,   // after other content on its line
    LS_FIRST,  // first on a paragraph's first line
    LS_BREAK,  // first on a line after a line break
};

// Items nested deeper than this keep the padding they are written with.
constexpr uint32_t MD_ITEM_DEPTH_MAX = 32;

// Nested emphasis deeper than this writes "*" (its alternation is not tracked).
constexpr uint32_t MD_DELIM_DEPTH_MAX = 64;

// An opener written before the source showed how it was written: the next
// text's position in the source tells, walking back over the openers.
struct UnresolvedOpen {
    uint32_t out_pos;  // output position of the opener's first byte
    uint32_t depth;    // its index in delim_open, or UINT32_MAX for a bracket
    uint32_t bracket;  // a bracket's index in bracket_src
    uint8_t src_size;  // its size in the source: 1 or 2
};

// Openers in a row before a text; more are not looked up.
constexpr uint32_t MD_UNRESOLVED_MAX = 8;

// A link reference definition written to the output (offsets into
// MarkdownState::def_text), so that reference links to it keep their form.
struct KnownDef {
    uint32_t label, label_size;
    uint32_t dest, dest_size;  // raw, backslash escapes as written
    uint32_t title, title_size;
    uint32_t hash;   // label_hash of the label
    uint32_t rank;   // source order: the first written of a label wins
    uint32_t chunk;  // index + 1 of its DefChunk, or 0
    bool used;       // a reference link was written against it
};

// A paragraph of definitions only, standing between blocks. Found before
// the parse (links ahead of it keep their form); written where it stood
// once the next text shows the parser took it as definitions.
enum ChunkState : uint8_t {
    CHUNK_PENDING,
    CHUNK_WRITTEN,
    CHUNK_LEFT,  // not confirmed: its used definitions go at the end
};

struct DefChunk {
    const char* from;    // its first line in the source
    const char* to;      // the start of the line after its last
    const char* marker;  // the list marker it follows on its first line, or null
    uint32_t text;       // its lines behind their containers, in def_text
    uint32_t text_size;
    ChunkState state;
    const char* label;  // a footnote's definition: its label in the source, else null
    uint32_t label_size;
    bool keep_out;  // a footnote that may not go in place (an earlier one of its label does not)
};

// A footnote definition's label in the source.
struct LooseLabel {
    const char* label;
    uint32_t size;
};

// A container open where a chunk of definitions may go, so that the chunk
// goes into as many of them as held it in the source.
struct GapFrame {
    LayoutFrameKind kind;
    uint32_t prefix_end;  // end of its bytes in the prefix
    uint32_t src_col;     // an item's content column in the source (UINT32_MAX: not known)
};

// Which verbatim block is collecting its lines in `code`.
enum VerbatimBlock : uint8_t {
    VERBATIM_NONE,
    VERBATIM_CODE,   // code block: written with a fence on leave
    VERBATIM_HTML,   // raw HTML block (preserve)
    VERBATIM_PROPS,  // front matter of a component (preserve)
};

struct MarkdownState {
    uint32_t flags;          // the renderer flags
    int preserve;            // MARKDOWN_PRESERVE: the output reads back as the input
    int in_code_block;       // inside a verbatim block: its text is collected in `code`
    VerbatimBlock verbatim;  // which one
    int in_code_span;        // inside a code span: its text is collected in `code`
    int in_cell;             // inside a table cell: "|" in text is escaped
    int frontmatter_hidden;  // inside front matter: text is dropped
    int in_table_head;       // inside the table head
    int delimiter_written;   // the current table's delimiter row is out
    uint32_t cell_index;     // index of the current cell in its row
    uint32_t column_count;   // the table's columns, at most MD_COLUMNS_MAX
    TableAlign column_align[MD_COLUMNS_MAX];  // from the first header row
    uint32_t sibling_list_depth;              // depth at which a list just closed, or UINT32_MAX
    char sibling_marker;                      // that list's bullet or delimiter
    uint32_t link_depth;                      // open links
    uint8_t link_form[MD_LINK_DEPTH_MAX];     // LinkForm of each open link
    uint32_t quote_start;                     // output position when the innermost quote opened
    // Preserve only: the parsed text, so that source bytes around a text can
    // be read (a backslash before it, the form of a break or an autolink).
    const char* doc;
    uint32_t doc_size;
    const char* escaped_at;  // the last text that was a backslash escape
    const char* text_end;    // where the last text of this block ended in `doc`, or null
    bool html_open_ended;    // the last block was HTML that a blank line would continue
    uint32_t html_quotes;    // quotes open around that HTML block
    BlockType last_leaf;     // the last leaf block left (BLOCK_DOC: none yet)
    LineStart line_start;    // where the next content stands, see LineStart
    uint32_t parse_flags;    // the dialect of this render
    uint32_t delim_end;      // output position just after the last "*" or "_" run
    char delim_char;         // that run's byte
    uint32_t delim_depth;    // open emphasis, strong and underline spans
    char delim_open[MD_DELIM_DEPTH_MAX];   // the byte each one's opener used
    uint32_t del_depth;                    // open strikethrough spans
    uint8_t del_size[MD_DELIM_DEPTH_MAX];  // the tildes of each one's opener: 1 or 2
    uint32_t unresolved_count;             // openers written since the last text
    UnresolvedOpen unresolved[MD_UNRESOLVED_MAX];
    const char* escape_at;          // a source byte that must be written escaped, or null
    PendingOpen pending;            // see PendingOpen
    uint32_t in_autolink;           // open autolinks: their text is written verbatim
    uint32_t autolink_end;          // output position just after the last autolink
    uint32_t component_depth;       // open block components
    uint32_t span_component_depth;  // open inline components
    uint8_t component_bracket[MD_COMPONENT_DEPTH_MAX];  // "[" written for that component
    int footnote_first;      // a footnote's marker line waits for its first block
    OutputFn hidden_output;  // while a footnote kept in place is reported: the real sink
    void* hidden_userdata;
    uint32_t hidden_position;  // the writer's position and the layout's line then
    LineState hidden_line;
    int hidden_blank;
    int in_heading;            // a heading's content is collected in `heading`
    uint32_t heading_pending;  // bytes in the writer's buffer when the open heading began
    uint32_t heading_start;    // the writer's position then
    OutputFn heading_output;   // the writer's sink while `heading` collects
    void* heading_userdata;
    ByteBuffer heading;         // the open heading's content, as written
    ByteBuffer target;          // the open wiki link's target
    const char* src_done;       // the end of the last source text written
    const char* trailing_defs;  // the definitions that end the document, or null
    int para_mark_valid;        // para_mark holds where the paragraph's content starts
    uint32_t para_mark;         // output position of the current paragraph's content
    uint32_t bracket_depth;     // open links, images and bracketed spans
    const char* bracket_src[MD_LINK_DEPTH_MAX];  // where each one's "[" is in the source
    ByteBuffer def_text;                         // the remembered definitions' text
    ByteBuffer scratch;                          // definition lines being read
    ByteBuffer def_insert;                       // definition lines being written
    ByteBuffer known;                            // KnownDef records, in output order
    ByteBuffer chunks;                           // DefChunk records, in source order
    ByteBuffer loose_labels;  // LooseLabel records: footnote definitions not kept in place
    uint32_t chunk_next;      // the first chunk not yet settled
    uint32_t chunk_count;
    uintptr_t chunk_from;    // address of the next chunk's first line (UINTPTR_MAX: none)
    const char* seen_to;     // end of the furthest source text reported so far
    int gap_valid;           // a leaf ended at gap_pos: a chunk may go there
    int gap_start;           // no leaf yet: a chunk there goes before a separator line
    uint32_t gap_pos;        // output position after the last leaf
    const char* leaf_src;    // src_done when the last block was entered
    const char* gap_src;     // src_done there
    ByteBuffer gap_prefix;   // the line prefix there
    uint32_t gap_depth;      // frames in gap_frames
    uint32_t gap_pop_depth;  // the fewest containers open since the gap
    int gap_behind;          // blocks with no text were written after the gap
    int gap_item_seen;       // an item was opened since the gap
    uint32_t gap_min_level;  // frames a chunk there must stand in (an item opened since)
    GapFrame gap_frames[MD_ITEM_DEPTH_MAX];  // the open containers there, outermost first
    uint32_t marker_next;      // the first chunk from chunk_next on that opens an item
    uint32_t mgap_chunk;       // index + 1 of a chunk that opens the open item, or 0
    uint32_t mgap_pos;         // output position just after that item's marker
    const char* mgap_src;      // src_done there
    uint32_t mgap_frame;       // the item's frame
    int mgap_open;             // the item may go on after the chunk
    uint32_t heading_chunk;    // the first chunk owed before the open heading's line
    uint32_t heading_chunks;   // how many (consecutive) chunks are owed there
    int heading_after_marker;  // the open heading is the first block of a list item
    int item_pad_pending;      // the open item's padding is still to be read from the source
    uint32_t item_pad_pos;     // output position just after its marker and space
    uint32_t item_pad_frame;   // its frame's index in the layout
    uint32_t item_pad_width;   // the marker and space written, in columns
    // The source column where each open item's content starts (by frame
    // index; UINT32_MAX: not known), so that a nested item's width counts
    // from its container's content.
    uint32_t item_src_col[MD_ITEM_DEPTH_MAX];
    char list_src_marker[MD_ITEM_DEPTH_MAX];  // each open list's bullet or delimiter in the source
    const char* item_scan_at;  // just after the last item marker read in the source, or null
    ByteBuffer known_slots;    // open-addressed table of KnownDef index + 1 by hash (0: empty)
    ByteBuffer code;           // content of the open code block or code span
    Layout layout;             // container stack and line state
    Writer out;                // buffered output; last, so the fields before it can be zeroed
};

// Span and text callbacks (markdown_inline.cpp).
int md_enter_span(SpanType type, const void* detail, void* userdata);
int md_leave_span(SpanType type, const void* detail, void* userdata);
int md_text(TextType type, const char* text, unsigned size, void* userdata);

// Starts collecting a code span's text into `code`.
inline void md_code_span_open(MarkdownState* s) {
    s->in_code_span = 1;
    s->code.size = 0;
}
// Ends the code span: writes it around the collected `code`, its ticks longer
// than any run inside.
void md_code_span(MarkdownState* s);

// The delimiter that opens and closes a math span: "$", or "$$" for display math.
inline void md_math_delimiter(Writer* w, SpanType type) {
    if (type == SPAN_MATH_DISPLAY)
        writer_lit(w, "$$");
    else
        writer_byte(w, '$');
}

// "[^label]", the label as the reference wrote it.
inline void md_footnote_ref(Writer* w, const FootnoteRefDetail* d) {
    writer_lit(w, "[^");
    writer_put(w, d->label, d->label_size);
    writer_byte(w, ']');
}

// Text of a table cell: "|" would end the cell when read back.
void md_cell_text(Writer* w, const char* text, uint32_t n);

// The callbacks of a preserving render (markdown_preserve.cpp).
int md_preserve_text_cb(TextType type, const char* text, unsigned size, void* userdata);
int md_preserve_enter_span_cb(SpanType type, const void* detail, void* userdata);
int md_preserve_leave_span_cb(SpanType type, const void* detail, void* userdata);

// The span and text callbacks of a preserving render.
int md_preserve_enter_span(MarkdownState* s, SpanType type, const void* detail);
int md_preserve_leave_span(MarkdownState* s, SpanType type, const void* detail);
int md_preserve_text(MarkdownState* s, TextType type, const char* text, uint32_t n);

// Writes an AttrString, entity parts decoded, nothing escaped.
void md_attr_string(MarkdownState* s, const AttrString* str);

// Columns from the line start to `p`, tabs to the next multiple of four.
inline uint32_t md_column_of(const char* line, const char* p) {
    uint32_t col = 0;
    for (const char* q = line; q < p; q++) col = *q == '\t' ? (col / 4 + 1) * 4 : col + 1;
    return col;
}

// Preserving output (markdown_preserve.cpp).

// True when [p, p + n) lies in the parsed text.
inline bool md_in_doc(const MarkdownState* s, const char* p) {
    // One compare: below the text the difference wraps past its size (and
    // with no text bound the size is 0).
    return uintptr_t(p) - uintptr_t(s->doc) < s->doc_size;
}

// Writes a text of the source: a backslash escape as written, "|" escaped
// in table cells; nothing else is escaped. Autolink text goes out verbatim.
void md_preserved_text(MarkdownState* s, const char* text, uint32_t n);

// The line break after the last text, as written: "\\" or two spaces.
void md_hard_break(MarkdownState* s);

// Writes what a pending span opener still owes (see PendingOpen), reading
// `text` (the span's first text, or null) to choose the form.
void md_resolve_pending(MarkdownState* s, const char* text);

// AttrStrings in link syntax: entity parts as written, "\\" and "&" escaped
// where they would change the value, and `close` (0 for none) escaped.
void md_attr_escaped(MarkdownState* s, const AttrString* str, char close);

// Copies the document's front matter, from its opening line to its closing
// line, byte for byte; returns how many bytes that is.
uint32_t md_frontmatter_source(MarkdownState* s);

// Link reference definitions (markdown_refs.cpp). At the start: the
// definitions that end the document are found and remembered.
void md_refs_bind(MarkdownState* s);
// At a paragraph's first source text: the definitions it gave up are put in
// front of its content (written from output position `at`). True if any.
bool md_refs_before_paragraph(MarkdownState* s, const char* text, uint32_t at);
// At the end: the definitions that end the document.
void md_refs_finish(MarkdownState* s);
// At every text of the source: a chunk of definitions the text has passed
// is written where it stood (or left for the end when the parser did not
// take it as definitions).
void md_refs_settle(MarkdownState* s, const char* text, uint32_t n);
// Only texts that reach the next chunk matter: one that runs into it (a
// verbatim block's) shows it was no definitions.
inline void md_refs_at_text(MarkdownState* s, const char* text, uint32_t n) {
    if (uintptr_t(text) + n > s->chunk_from && md_in_doc(s, text)) md_refs_settle(s, text, n);
}
// Before the footnotes: every chunk still owed is settled (the notes'
// texts come from earlier in the source).
void md_refs_section(MarkdownState* s);
// Whether the definition of footnote `label` was written where it stood.
bool md_footnote_in_place(MarkdownState* s, const char* label, uint32_t n);
// At an item's enter (its marker and space written) and leave: a chunk
// that opened it in the source goes right after its marker.
void md_refs_item_enter(MarkdownState* s);
void md_refs_item_leave(MarkdownState* s);
// Whether the item being entered has its marker at `mark` in the source
// (markdown_items.cpp).
bool md_item_marker_is(MarkdownState* s, const char* mark);
// At a leaf's end: where a chunk that follows it would go. Far from the
// next chunk the place is not taken (a leaf nearer to it will be).
constexpr uintptr_t MD_GAP_REACH = 4096;
void md_refs_gap(MarkdownState* s);
inline void md_refs_leaf_end(MarkdownState* s) {
    if (s->chunk_from - uintptr_t(s->src_done) <= MD_GAP_REACH)
        md_refs_gap(s);
    else
        s->gap_valid = 0;
}
// After a container closed: the chunk owed at the gap may no longer stand
// in it.
inline void md_refs_popped(MarkdownState* s) {
    if (s->layout.depth < s->gap_pop_depth) s->gap_pop_depth = s->layout.depth;
}
// Before a heading's line is written: the chunk owed there.
void md_refs_before_heading(MarkdownState* s);
// Writes "][label]", "][]" or "]" for a reference link (or image) whose
// definition is written too; false (nothing written) otherwise. `open` is
// the link text's "[" in the source, or null.
bool md_ref_link_tail(MarkdownState* s, const LinkDetail* d, const char* open);

// Puts `n` bytes into the writer at output position `at`, moving what was
// written since; false when those bytes have left the buffer or it has no
// room.
bool md_insert_at(Writer* w, uint32_t at, const char* bytes, uint32_t n);

// At an item's first source text (markdown_items.cpp): the space after its
// marker widened to what the source had (two to four columns), so that
// what the source kept out of the item stays out.
void md_item_padding(MarkdownState* s, const char* text);
// The same at the enter of an item's first block when that block starts
// with no text on the marker's line (a quote, a fence, a heading, a list):
// the marker is looked for in the source lines after the last text.
void md_item_padding_block(MarkdownState* s, BlockType type, const void* detail);

// Output positions recorded at or after `at` move by `by` (bytes were put
// in there).
void md_shift_positions(MarkdownState* s, uint32_t at, uint32_t by);

// Notes that source bytes up to text + n have been written.
inline void md_note_source(MarkdownState* s, const char* text, uint32_t n) {
    if (md_in_doc(s, text) && text + n > s->src_done) s->src_done = text + n;
}

// "{attrs}" after an element, when it has an attribute block.
void md_attrs(MarkdownState* s, const char* attrs, uint32_t size);

// A line of a verbatim block: collected in `code` (a preserving render
// also notes where it stands in the source).
inline void md_verbatim_text(MarkdownState* s, const char* text, uint32_t size) {
    byte_buffer_append(&s->code, text, size);
    if (s->preserve) md_refs_at_text(s, text, size);
    if (s->preserve && size > 1) md_note_source(s, text, size);
    if (s->item_pad_pending) md_item_padding(s, text);
}
