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
#include "render/common/writer.h"

struct HtmlState {
    uint32_t flags;             // the renderer flags
    int image_depth;            // open image spans; alt-text mode while above 0
    uint32_t block_mark;        // out.position after the last block callback
    uint32_t item_mark;         // out.position after the last plain "<li>" (0 before any)
    int in_frontmatter;         // between enter and leave of BLOCK_FRONTMATTER
    int component_depth;        // open block components
    int tag_pending;            // a block component's opening tag waits in `tag`
    int props_pending;          // the open front matter belongs to the pending component
    ByteBuffer tag;             // the pending opening tag
    AttrNames tag_names;        // the attribute names already in `tag`
    ByteBuffer props;           // the pending component's front matter text
    int head_written;           // the document head is out (HTML_FULL_DOCUMENT)
    ByteBuffer frontmatter;     // the document's front matter text (HTML_FULL_DOCUMENT only)
    CodeRecordList records;     // code blocks seen (HTML_META only)
    int alt_open;               // HTML_SAFE: an image's alt text is being diverted into `alt`
    ByteBuffer alt;             // HTML_SAFE: that alt text, checked before it is written
    OutputFn alt_output;        // the output `out` had before the diversion
    void* alt_userdata;         // and its userdata
    uint32_t alt_position;      // out.position when the diversion began
    int heading_open;           // HTML_HEADING_IDS: a heading's content is diverted into `heading`
    ByteBuffer heading;         // that content, written after the tag that carries its id
    OutputFn heading_output;    // the output `out` had before the diversion
    void* heading_userdata;     // and its userdata
    uint32_t heading_position;  // out.position when the diversion began
    HeadingIds ids;             // HTML_HEADING_IDS: the ids taken so far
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
void html_state_init(HtmlState* s, OutputFn output, void* userdata, uint32_t render_flags);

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

// Headings with ids or their own attribute block (html_headings.cpp).
void html_heading_enter(HtmlState* s, const HeadingDetail* d);
void html_heading_leave(HtmlState* s, const HeadingDetail* d);
// Ends a diversion left open by a parse that stopped inside a heading.
void html_heading_abandon(HtmlState* s);

// Full-document head (html_document.cpp); acts once per render.
void write_document_head(HtmlState* s);
