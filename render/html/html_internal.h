// HTML renderer internals: the per-call state record and the functions the
// renderer's files share (also used by the tests to drive the callbacks).
#pragma once

#include <cstdint>
#include <cstring>

#include "parser/parser.h"
#include "render/common/attrs.h"
#include "render/common/byte_buffer.h"
#include "render/common/code_records.h"
#include "render/common/escape.h"
#include "render/common/heading_ids.h"
#include "render/common/hooks.h"
#include "render/common/html_safety.h"
#include "render/common/source_pos.h"
#include "render/common/writer.h"

// Output set aside while a block is open: the writer sends its bytes to
// `buffer` until the diversion ends, and out.position is rewound then, so
// that what is finally written is counted once.
struct Diversion {
    int open;           // the writer's output is diverted into `buffer`
    ByteBuffer buffer;  // the bytes written meanwhile
    OutputFn output;    // the output the writer had before
    void* userdata;     // and its userdata
    uint32_t position;  // out.position when the diversion began
    uint32_t before;    // bytes at the front of out's buffer written before it began, not yet
                        // delivered to `output`
};

struct FixedTags;  // below

// Where a table of contents goes in the held-back output, and the
// data-sourcepos of the "[[toc]]" paragraph it stands for (size 0: none).
struct TocMark {
    uint32_t offset;   // in toc_rest
    uint32_t written;  // the contents' bytes, once written
    uint32_t pos_size;
    char pos[64];
};

// Why the text callback takes its slow path (HtmlState::text_aside).
enum TextAside : int {
    ASIDE_FRONTMATTER = 1,  // between enter and leave of BLOCK_FRONTMATTER: collected, not written
    ASIDE_SLUG = 2,         // in a heading that gets an id: also fed to the slug
};

struct HtmlState {
    uint32_t flags;                 // the renderer flags
    const FixedTags* fast_open;     // the open tags the fast path may write (html.cpp)
    const FixedTags* fast_close;    // the close tags it may write
    int image_depth;                // open image spans; alt-text mode while above 0
    uint32_t block_mark;            // out.position after the last block callback
    uint32_t item_mark;             // out.position after the last plain "<li>" (0 before any)
    int text_aside;                 // TextAside bits: text that does more than being written
    int component_depth;            // open block components
    int tag_pending;                // a block component's opening tag waits in `tag`
    int props_pending;              // the open front matter belongs to the pending component
    ByteBuffer tag;                 // the pending opening tag
    AttrNames tag_names;            // the attribute names already in `tag`
    ByteBuffer props;               // the pending component's front matter text
    int head_written;               // the document head is out (HTML_FULL_DOCUMENT)
    ByteBuffer frontmatter;         // the document's front matter text (HTML_FULL_DOCUMENT only)
    CodeRecordList records;         // code blocks seen (HTML_META only)
    int alt_open;                   // HTML_SAFE: an image's alt text is being diverted into `alt`
    ByteBuffer alt;                 // HTML_SAFE: that alt text, checked before it is written
    OutputFn alt_output;            // the output `out` had before the diversion
    void* alt_userdata;             // and its userdata
    uint32_t alt_position;          // out.position when the diversion began
    Diversion heading;              // HTML_HEADING_IDS: a heading's content, written after the tag
                                    // that carries the id made from it
    HeadingIds ids;                 // HTML_HEADING_IDS: the ids taken so far
    const RenderHooks* hooks;       // the caller's hooks, or null
    Diversion code;                 // with a highlight hook: the open code block's escaped content
    ByteBuffer scratch;             // decoded strings handed to the hooks
    Diversion para;                 // HTML_TOC: the open paragraph, which may be "[[toc]]"
    Diversion toc_rest;             // HTML_TOC: the output after the first "[[toc]]"
    ByteBuffer toc_marks;           // HTML_TOC: TocMark records, where a contents goes in toc_rest
    ByteBuffer toc_entries;         // HTML_TOC: per heading: level, id size, text size, id, text
    SourceLines lines;              // HTML_SOURCE_POSITIONS: line starts of the parsed text
    uint32_t range_beg, range_end;  // the last source_range, for the next block
    int range_pending;              // ... not yet taken by a block
    char pos_attr[64];              // ' data-sourcepos="..."' for the tag being written
    uint32_t pos_attr_size;         // 0 when the tag gets none
    char heading_pos[64];           // the open heading's, when its tag is written at its leave
    char para_pos[64];              // HTML_TOC: the held-back paragraph's
    uint32_t para_pos_size;
    uint32_t heading_pos_size;
    int lines_failed;  // the line starts could not be allocated
    // Footnotes: the section replaces the fast tag tables (kept here) so
    // that every block passes the checks of the general paths.
    const FixedTags* fast_open_saved;
    const FixedTags* fast_close_saved;
    uint32_t footnote_number;   // the open footnote's number
    uint32_t footnote_refs;     // ... and its references: one back-link each
    uint32_t footnote_depth;    // 1 + blocks open inside the open footnote, 0 outside one
    int footnote_para_pending;  // its last paragraph so far waits for "</p>": the back-links
                                // go before it if the footnote ends next
    Writer out;  // buffered output; out.position counts bytes written (HTML_META offsets); last,
                 // so that the fields before it can be zeroed without its buffer
};

// A tag that is always the same text, padded to 16 bytes so that one
// fixed-size copy writes it; size 0 where a tag is not fixed.
struct FixedTag {
    char text[16];
    uint32_t size;
};

constexpr FixedTag fixed_tag(const char* text) {
    FixedTag t = {};
    while (text[t.size]) {
        t.text[t.size] = text[t.size];
        t.size++;
    }
    return t;
}

// The tags of the blocks that always write the same text on enter or on
// leave, by block type; size 0 for the blocks whose tags depend on their
// detail or the renderer's state.
constexpr uint32_t BLOCK_TYPE_COUNT = BLOCK_ALERT + 1;

struct FixedTags {
    FixedTag of[BLOCK_TYPE_COUNT];
};

// Writes a fixed tag with one 16-byte copy; false (nothing written) when
// the buffer lacks the room, and the caller writes it with writer_put.
[[gnu::always_inline]] inline bool put_fixed_tag(Writer* w, const FixedTag& t) {
    if (w->used > WRITER_BUFFER_SIZE - 16) return false;
    memcpy(w->buffer + w->used, t.text, 16);
    w->used += t.size;
    w->position += t.size;
    return true;
}

// Zeroes the state and binds it to the caller's output.
void html_state_init(HtmlState* s, OutputFn output, void* userdata, uint32_t render_flags,
                     const RenderHooks* hooks = nullptr);

// The renderer's five callbacks and log callback; userdata must be an HtmlState.
ParseCallbacks html_callbacks(uint32_t parse_flags);

// Ends a render: with HTML_META writes the trailer when parse_result is 0;
// flushes the output, frees everything and returns parse_result.
int html_state_finish(HtmlState* s, int parse_result);

// Span and text callbacks (html_inline.cpp).
int html_enter_span(SpanType type, const void* detail, void* userdata);
int html_leave_span(SpanType type, const void* detail, void* userdata);
int html_text(TextType type, const char* text, unsigned size, void* userdata);

// Writes an AttrString through `escaper`, honouring HTML_VERBATIM_ENTITIES.
void html_attr_string(HtmlState* s, const AttrString* str, EscapeFn escaper);

// HTML_SAFE: writes an AttrString value through a filtering escaper
// (escape_html_value or escape_url_value) when it passes the check of
// `kind` (after `prefix`, the value's fixed start); 1 when written.
int html_safe_value(HtmlState* s, const AttrString* str, EscapeFn escaper, ValueKind kind,
                    const char* prefix = nullptr);

// HTML_SAFE: ends an image's alt-text diversion; writes the text when
// `keep` is set and it passes the value check.
void html_alt_end(HtmlState* s, int keep);

// Block components (html_components.cpp).
// Whether a component (block or inline) of this name is written as an
// element of that name; in safe mode others become a div or span carrying
// the name in data-component.
int html_component_is_element(const HtmlState* s, const AttrString* name);
void html_component_enter(HtmlState* s, const ComponentDetail* d);
void html_component_leave(HtmlState* s, const ComponentDetail* d);
void flush_component_tag(HtmlState* s);

// Starts and ends a diversion of s->out (html_hooks.cpp).
void html_divert_begin(HtmlState* s, Diversion* d);
void html_divert_end(HtmlState* s, Diversion* d);

// Code blocks through the highlight hook (html_hooks.cpp): enter diverts
// the content; leave writes what the hook returned or the escaped content.
// Leave returns 0, or -1 when the hook failed.
void html_code_hook_enter(HtmlState* s);
int html_code_hook_leave(HtmlState* s, const CodeDetail* d);

// A link's or image's destination (or a wiki link's target) through the
// rewrite hook, then the safe-mode check for `kind`, written through
// `escaper`. Returns 0, or -1 when the hook failed.
int html_hook_destination(HtmlState* s, const AttrString* url, UrlKind url_kind, EscapeFn escaper,
                          ValueKind kind);
// The target and rel of a link to another site, when the caller set them;
// right after html_hook_destination wrote the link's destination.
void html_external_link_attrs(HtmlState* s, AttrNames* names);

// The table of contents (html_toc.cpp). A paragraph is held back until it
// ends; one of only "[[toc]]" starts (or marks again) the held-back rest
// of the output, which the document's end writes with each contents in
// place, once every heading is known.
void html_toc_paragraph_enter(HtmlState* s);
void html_toc_paragraph_leave(HtmlState* s);
// A heading's level, id and shown HTML, for the contents.
void html_toc_heading(HtmlState* s, uint32_t level, const char* html, uint32_t size);
// At the document's end: the held-back output with the contents in place.
void html_toc_finish(HtmlState* s);

// Headings with ids or their own attribute block (html_headings.cpp).
void html_heading_enter(HtmlState* s, const HeadingDetail* d);
void html_heading_leave(HtmlState* s, const HeadingDetail* d);
// A text callback's text inside such a heading (with ASIDE_SLUG), before it
// is written: what the heading shows goes to its slug.
void html_heading_text(HtmlState* s, TextType type, const char* text, uint32_t size);
// Ends a diversion left open by a parse that stopped inside a heading.
void html_heading_abandon(HtmlState* s);

// Footnotes (html_footnotes.cpp): a reference's superscript link; a
// footnote's item, whose leave writes the back-links, inside its last
// paragraph when that closed the footnote (its "</p>" is held back until
// the next block callback, which calls html_footnote_close_para first).
void html_footnote_ref(HtmlState* s, const FootnoteRefDetail* d);
void html_footnote_enter(HtmlState* s, const FootnoteDetail* d);
void html_footnote_leave(HtmlState* s);
void html_footnote_close_para(HtmlState* s);

// Full-document head (html_document.cpp); acts once per render.
void write_document_head(HtmlState* s);
