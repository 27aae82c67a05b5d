// AST renderer internals: the node tree, its arena and the state of one
// render, shared by the tree builder and the JSON writer.
#pragma once

#include <cstdint>

#include "parser/parser.h"
#include "render/common/heading_ids.h"
#include "render/common/hooks.h"
#include "render/common/source_pos.h"
#include "render/common/writer.h"

enum AstNodeKind : uint8_t {
    NODE_ROOT = 0,
    NODE_ELEMENT = 1,
    NODE_TEXT = 2,
};

// What an element is; its JSON name comes from ast_tag_name.
enum AstTag : uint8_t {
    TAG_NONE,  // the root and text nodes
    TAG_BLOCKQUOTE,
    TAG_UL,
    TAG_OL,
    TAG_LI,
    TAG_HR,
    TAG_H1,
    TAG_H2,
    TAG_H3,
    TAG_H4,
    TAG_H5,
    TAG_H6,
    TAG_PRE,
    TAG_HTML_BLOCK,
    TAG_P,
    TAG_TABLE,
    TAG_THEAD,
    TAG_TBODY,
    TAG_TR,
    TAG_TH,
    TAG_TD,
    TAG_FRONTMATTER,
    TAG_COMPONENT,  // block or inline component: the name is held by the node
    TAG_TEMPLATE,
    TAG_ALERT,
    TAG_EM,
    TAG_STRONG,
    TAG_A,
    TAG_IMG,
    TAG_CODE,
    TAG_DEL,
    TAG_MATH,
    TAG_MATH_DISPLAY,
    TAG_WIKILINK,
    TAG_U,
    TAG_SPAN,
    TAG_BR,
    TAG_HTML_INLINE,
    TAG_COMMENT,  // an HTML comment: written with a null name
    TAG_FOOTNOTES,
    TAG_FOOTNOTE,
    TAG_FOOTNOTE_REF,
    TAG_COUNT,
};

// JSON name of a tag (not for TAG_COMPONENT, TAG_COMMENT or TAG_NONE).
const char* ast_tag_name(AstTag tag, uint32_t* size);

// Bytes held by a node; they live in the render's arena.
struct AstText {
    char* data;
    uint32_t size;
};

// Which of a node's `str` slots holds what, by tag.
enum AstStringSlot : uint8_t {
    STR_HREF = 0,            // a, img (the image's src)
    STR_TITLE = 1,           // a, img
    STR_LANGUAGE = 0,        // pre
    STR_FILENAME = 1,        // pre
    STR_META = 2,            // pre
    STR_NAME = 0,            // component (the element name), template
    STR_LABEL = 1,           // block component
    STR_TARGET = 0,          // wikilink
    STR_TYPE = 0,            // alert
    STR_ID = 0,              // heading: the generated id (AST_HEADING_IDS, no id of its own)
    STR_FOOTNOTE_LABEL = 0,  // footnote, footnote_ref
    STR_SLOTS = 3,
};

// The detail values of the elements that have any; most nodes (texts,
// paragraphs, emphasis, items) have none, and stay small without them.
struct AstExtra {
    AstText attrs;           // raw attribute block of a span or block component
    AstText str[STR_SLOTS];  // decoded detail strings (AstStringSlot); size 0 when absent
    uint32_t* highlights;    // pre: highlighted line numbers (arena)
    uint32_t highlight_count;
    uint32_t start;      // ol
    uint32_t number;     // footnote, footnote_ref: the footnote's number
    uint32_t count;      // footnote: its references; footnote_ref: which one this is (1, 2, ...)
    uint8_t id_is_slug;  // h1-h6: str[STR_ID] is a generated slug, with nothing to escape in JSON
};

struct AstNode {
    AstNode* first_child;
    AstNode* last_child;
    AstNode* next;
    AstText text;      // text node, raw-text element, image alt text, comment
    AstExtra* extra;   // null when the element has no detail values
    uint8_t kind;      // AstNodeKind
    uint8_t tag;       // AstTag
    uint8_t task;      // li: 1 for a task item
    uint8_t checked;   // li: task box holds "x" or "X"
    uint8_t align;     // th, td: TableAlign
    uint8_t has_href;  // a, img: a destination was given (possibly empty)
    uint8_t has_str0;  // wikilink, template, alert: the string was present
    uint8_t external;  // a: goes to another site and the caller gave link attributes
    // AST_SOURCE_POSITIONS: the element's source range [pos_beg, pos_end - 1);
    // pos_end 0 when it has none. Lines and columns are found while writing,
    // in the order the ranges arrived.
    uint32_t pos_beg;
    uint32_t pos_end;
};

// Bump allocation for nodes and bytes; everything is freed at once. The
// newest byte allocation can grow in place, which is how text runs merge.
// Texts that lie in the caller's document (which outlives the tree) are
// held as views of it instead of copies while they stay contiguous.
struct AstArenaChunk;
struct AstArena {
    AstArenaChunk* chunks;  // newest first
    char* top;              // next free byte of the newest chunk
    char* limit;            // end of the newest chunk
    char* last;             // start of the newest byte allocation
    uintptr_t doc_begin;    // the caller's document, [doc_begin, doc_end)
    uintptr_t doc_end;
};

// Open elements at most, the root included (deeper input fails the render).
constexpr uint32_t AST_MAX_OPEN = 256;

struct AstState {
    AstArena arena;
    AstNode* root;
    AstNode* current;              // open element receiving children
    AstNode* stack[AST_MAX_OPEN];  // saved `current` of every open element
    uint32_t depth;
    int image_depth;           // open images; alt-text mode while above 0
    AstNode* html_run;         // html_inline element still taking raw HTML
    uint32_t flags;            // renderer flags
    int failed;                // allocation failure or nesting limit
    HeadingIds ids;            // AST_HEADING_IDS: the ids taken so far
    const RenderHooks* hooks;  // the caller's hooks, or null
    ByteBuffer scratch;        // decoded destinations handed to the rewrite hook
    OutputFn output;
    void* userdata;
    SourceLines lines;              // AST_SOURCE_POSITIONS: line starts of the parsed text
    uint32_t range_beg, range_end;  // the last source_range, for the next block
    uint8_t range_pending;          // ... not yet taken by an element
};

ParseCallbacks ast_callbacks(uint32_t parse_flags);
// Zeroes the state but for the arena's document range, which render_ast
// sets before the driver runs.
void ast_state_init(AstState* s, OutputFn output, void* userdata, uint32_t render_flags,
                    const RenderHooks* hooks = nullptr);
void ast_arena_free(AstArena* a);

// Writes the document envelope for a finished tree (ast_json.cpp).
// `lines`: the parsed text's line starts when positions are written, else null.
void ast_write_document(Writer* w, const AstNode* root, const RenderHooks* hooks,
                        SourceLines* lines);

// Writes the props of a raw attribute block into the open object of `j`,
// entity references decoded (without the id when `skip_id`); returns the
// number of props.
struct JsonWriter;
int attrs_to_props(JsonWriter* j, const char* text, uint32_t size, bool skip_id = false);

// Comment test on a raw-HTML run: true when, trimmed of space, tab, LF and
// CR, it is "<!--" ... "-->" (7 bytes at least); *inner is what lies
// between them, untrimmed.
bool ast_comment_test(const char* text, uint32_t size, AstText* inner);
