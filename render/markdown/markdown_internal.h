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

struct MarkdownState {
    uint32_t flags;          // the renderer flags
    int in_code_block;       // inside a code block: its text is collected in `code`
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
    ByteBuffer code;                          // content of the open code block or code span
    Layout layout;                            // container stack and line state
    Writer out;  // buffered output; last, so the fields before it can be zeroed
};

// Span and text callbacks (markdown_inline.cpp).
int md_enter_span(SpanType type, const void* detail, void* userdata);
int md_leave_span(SpanType type, const void* detail, void* userdata);
int md_text(TextType type, const char* text, unsigned size, void* userdata);

// Writes an AttrString, entity parts decoded, nothing escaped.
void md_attr_string(MarkdownState* s, const AttrString* str);
