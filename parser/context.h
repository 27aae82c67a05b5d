// The state of one parse (ParserContext), shared by every parser file, and
// the helpers that call callbacks and log their failures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "parser/array.h"
#include "parser/inline/inline_state.h"
#include "parser/parser.h"

struct RefDef;
struct FootnoteEntry;

// Allocation functions of one parse. Blocks they return are released with
// free(), so a replacement must hand out blocks of the C heap; tests wrap
// malloc/realloc this way to make chosen allocations fail.
struct ParserAllocator {
    void* (*malloc_fn)(size_t size, void* userdata);
    void* (*realloc_fn)(void* ptr, size_t size, void* userdata);
    void* userdata;
};

// One line of a leaf block: document byte offsets [beg, end), container
// prefixes and line ending outside the range.
struct BlockLine {
    uint32_t beg;
    uint32_t end;
};

// What an open container is. Its block records, how a line continues it
// and how a blank line inside it counts are decided by the kind alone
// (parser/block/containers.h); the marker byte only tells list items apart.
enum ContainerKind : uint8_t {
    CONTAINER_BULLET_ITEM,   // "-", "+" or "*" list item
    CONTAINER_ORDERED_ITEM,  // "1." or "1)" list item
    CONTAINER_QUOTE,         // block quote
    CONTAINER_ALERT,         // block quote whose first line was an alert marker
    CONTAINER_COMPONENT,     // block component ("::name")
    CONTAINER_TEMPLATE,      // template inside a component
    CONTAINER_FOOTNOTE,      // footnote definition ("[^label]:"), continued by indentation
};

// An open container: list item, block quote or alert, component, template.
// Columns are relative to the content column of the enclosing container.
struct Container {
    ContainerKind kind;
    char mark;                // list item: its marker ('-', '+', '*', '.', ')'); quote: '>'; else 0
    uint8_t loose;            // emission walk: 1 when paragraphs inside are shown
    uint8_t task;             // list item: task character (' ', 'x', 'X'), 0 when none
    uint32_t start;           // ordered list item: the number it starts with
    uint32_t entry;           // alert, component, template or footnote: index of its entry
    uint32_t mark_column;     // column of the mark
    uint32_t content_column;  // column where the content starts
    uint32_t opener_offset;   // list item: byte offset of the list opener record
    uint32_t task_offset;     // list item: byte offset of the task character
    uint32_t colons;          // component: length of the opening colon run
    uint32_t props_state;     // component: a FrontmatterState for its props
    // Summaries of the stack below and including this entry, kept so that a
    // line inside deep nesting costs O(1) per run instead of O(depth):
    uint32_t run_beg;  // first index of the run of list items, or of components and templates,
                       // holding this one
    uint32_t run_end;  // on a run's first entry: index after the run, 0xFFFFFFFF while it reaches
                       // the top
    uint32_t run_min_cc;   // smallest non-zero content_column in a component/template run
                           // (0xFFFFFFFF: none)
    uint32_t comp_index;   // index of the innermost component at or below, 0xFFFFFFFF when none
    uint32_t min_colons;   // fewest colons among the components at or below (0xFFFFFFFF: none)
    uint32_t mark_offset;  // byte offset of the mark (read with PARSE_SOURCE_POSITIONS)
};

// A block component's opening line; document byte offsets, 0/0 when absent.
struct ComponentEntry {
    uint32_t colons;
    uint32_t name_beg, name_end;
    uint32_t attrs_beg, attrs_end;
    uint32_t label_beg, label_end;
};

// A byte range of the document: a template's name, an alert's type word.
struct OffsetRange {
    uint32_t beg, end;
};

// Part arrays for AttrStrings of one normal part, lent without the heap.
// Detail records live only during one callback, so few strings are alive
// at a time; when all slots are lent, attr_string_build allocates.
constexpr uint32_t PLAIN_PART_SLOTS = 32;
struct PlainPartSlot {
    TextType type;        // TEXT_NORMAL
    uint32_t offsets[2];  // 0 and the string's size
};

// Whether front matter (the document's, or a component's props) may still
// open: frontmatter_state and Container::props_state.
enum FrontmatterState : uint8_t {
    FRONTMATTER_UNDECIDED = 0,  // its opening line may still come
    FRONTMATTER_OPEN = 1,
    FRONTMATTER_DONE = 2,  // closed, or can no longer open
};

// code_indent_offset: indentation (columns) that makes indented code, or
// NO_INDENTED_CODE with PARSE_NO_INDENTED_CODE.
constexpr uint32_t CODE_INDENT = 4;
constexpr uint32_t NO_INDENTED_CODE = 0xFFFFFFFFu;

// current_block value when no leaf block receives lines.
constexpr uint32_t NO_CURRENT_BLOCK = 0xFFFFFFFFu;

struct SmartState;

struct ParserContext {
    // Input and callbacks.
    const char* text;
    uint32_t size;         // bytes in text
    uint8_t text_has_nul;  // text holds a NUL byte somewhere (verbatim lines split there)
    ParseCallbacks callbacks;
    void* userdata;
    const ParserAllocator* allocator;  // null: malloc and realloc
    SmartState* smart;                 // PARSE_SMART_PUNCTUATION: its state, else null
    uint8_t special_walk;  // inline emission walks apart: smart punctuation, or source positions

    // Link reference definitions and their table.
    ParserArray<RefDef> ref_defs;
    void** ref_def_buckets;  // null, a RefDef inside ref_defs, or a heap list
    uint32_t ref_def_bucket_count;
    // Bytes of reference-link output still allowed; keeps output linear.
    uint32_t ref_output_budget;

    // PARSE_FOOTNOTES: the definitions, in document order, their label
    // table (open addressing: entry index + 1, 0 empty) and, during
    // emission, the referenced ones by number (footnote_order[n - 1]).
    ParserArray<FootnoteEntry> footnotes;
    uint32_t* footnote_table;
    uint32_t footnote_table_size;  // a power of two, or 0
    ParserArray<uint32_t> footnote_order;
    // Emission: the index of every reference inside a definition, in
    // document order, logged by the walk that counts a definition where it
    // stands and read back when the section replays it.
    ParserArray<uint32_t> footnote_log;
    uint32_t footnote_replay;  // next entry of footnote_log to read, or NO_FOOTNOTE_REPLAY
    uint8_t footnote_logging;  // the counting walk of a definition is under way

    // AttrString part arrays lent by attr_string_build.
    PlainPartSlot plain_parts[PLAIN_PART_SLOTS];
    uint32_t plain_parts_lent;  // bit i set while plain_parts[i] is in use

    // Inline phase.
    unsigned char mark_char_map[256];  // non-zero: the inline scan stops at this byte
    InlineState inl;

    // Block phase.
    ParserArray<char, 512> block_bytes;  // every block record, in document order
    uint32_t block_size;
    uint32_t block_capacity;
    uint32_t current_block;  // byte offset of the leaf record receiving lines, or NO_CURRENT_BLOCK
    uint8_t last_is_li_opener;  // the last record pushed is a BLOCK_LI opener and no block followed

    ParserArray<Container> containers;  // open containers, outermost first

    uint32_t code_indent_offset;  // CODE_INDENT or NO_INDENTED_CODE
    uint32_t fence_length;        // length of the open code fence's run
    uint8_t html_block_type;      // HtmlStart of the open HTML block, HTML_START_NONE when none
    uint8_t frontmatter_state;    // FrontmatterState of the document's front matter
    uint8_t loosening_blank;      // this line is a blank that loosens its list if content follows
    uint32_t loosening_floor;     // ... but only lists of containers from this index on
    uint8_t item_blank_start;     // an empty list item was followed by a blank line
    uint32_t top_items;           // list items opened outside every container (a list's own
                                  // items count once each; read by the stream's tail search)

    ParserArray<ComponentEntry> components;
    uint32_t open_components;            // component containers currently open
    ParserArray<OffsetRange> templates;  // template names
    ParserArray<OffsetRange> alerts;     // alert type words

    // PARSE_SOURCE_POSITIONS only (else untouched): one document byte range
    // per opener and leaf record, in record order.
    ParserArray<OffsetRange> positions;
    ParserArray<uint32_t> open_positions;  // block phase: entries of the open container records
    uint32_t position_next;                // emission: the entry of the next opener or leaf record
    uint32_t last_block_end;               // block phase: where the last finished leaf ends
    uint32_t fence_close_end;              // block phase: line end of the last closing fence
};

// parse_markdown with every allocation going through `allocator`.
int parse_markdown_with(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                        void* userdata, const ParserAllocator* allocator);

// Zeroes the context and does the set-up of a parse: input, callbacks, the
// inline mark character map, the reference budget and the inline state.
void context_setup(ParserContext* ctx, const char* text, uint32_t size,
                   const ParseCallbacks* callbacks, void* userdata);

// Frees everything the parse allocated through the context.
void context_cleanup(ParserContext* ctx);

// Logs through the caller's log_message when one is set.
void ctx_log(ParserContext* ctx, const char* message);

// Callback wrappers: a non-zero return is logged with the callback's
// "Aborted from ..." message and returned. Inline because every text and
// span of the document goes through one; the logging stays out of line.
enum CallbackName : uint8_t {
    CB_ENTER_BLOCK,
    CB_LEAVE_BLOCK,
    CB_ENTER_SPAN,
    CB_LEAVE_SPAN,
    CB_TEXT
};
void ctx_log_abort(ParserContext* ctx, CallbackName which);

inline int ctx_enter_block(ParserContext* ctx, BlockType type, const void* detail) {
    int rc = ctx->callbacks.enter_block(type, detail, ctx->userdata);
    if (rc != 0) ctx_log_abort(ctx, CB_ENTER_BLOCK);
    return rc;
}
inline int ctx_leave_block(ParserContext* ctx, BlockType type, const void* detail) {
    int rc = ctx->callbacks.leave_block(type, detail, ctx->userdata);
    if (rc != 0) ctx_log_abort(ctx, CB_LEAVE_BLOCK);
    return rc;
}
inline int ctx_enter_span(ParserContext* ctx, SpanType type, const void* detail) {
    int rc = ctx->callbacks.enter_span(type, detail, ctx->userdata);
    if (rc != 0) ctx_log_abort(ctx, CB_ENTER_SPAN);
    return rc;
}
inline int ctx_leave_span(ParserContext* ctx, SpanType type, const void* detail) {
    int rc = ctx->callbacks.leave_span(type, detail, ctx->userdata);
    if (rc != 0) ctx_log_abort(ctx, CB_LEAVE_SPAN);
    return rc;
}
inline int ctx_text(ParserContext* ctx, TextType type, const char* text, uint32_t size) {
    int rc = ctx->callbacks.text(type, text, size, ctx->userdata);
    if (rc != 0) ctx_log_abort(ctx, CB_TEXT);
    return rc;
}

// Callbacks that take every call and report nothing, for walks whose calls
// are not wanted: the block phase run alone, a walk that only plans or
// counts.
int ignore_block(BlockType type, const void* detail, void* userdata);
int ignore_span(SpanType type, const void* detail, void* userdata);
int ignore_text(TextType type, const char* text, unsigned size, void* userdata);

// Allocation wrappers: on failure they log "malloc() failed." or
// "realloc() failed." and return null.
void* ctx_malloc(ParserContext* ctx, uint64_t size);
void* ctx_realloc(ParserContext* ctx, void* ptr, uint64_t size);

// The growth rule of every parser array: capacity + capacity / 2, from
// `first`. Returns 0 and the new capacity, or -1 (logged) when it passes
// 32 bits. Used directly only by arrays that do not fit ParserArray (a
// bucket list with its header, parallel part arrays).
int ctx_grow_capacity(ParserContext* ctx, uint32_t capacity, uint32_t first, uint32_t* out);

// Grows *items (*capacity elements of elem_size bytes) by that rule until
// `need` elements fit. Returns 0 or -1 (logged).
int ctx_grow_items(ParserContext* ctx, void** items, uint32_t* capacity, uint64_t need,
                   uint32_t elem_size, uint32_t first);

// Grows `a` by that rule until `extra` more elements fit. Returns 0 or -1
// (logged). Out of line: it runs rarely.
template <typename T, uint32_t First>
[[gnu::noinline]] int ctx_array_grow(ParserContext* ctx, ParserArray<T, First>* a, uint32_t extra) {
    void* p = a->items;
    int rc = ctx_grow_items(ctx, &p, &a->capacity, uint64_t(a->count) + extra, uint32_t(sizeof(T)),
                            First);
    a->items = static_cast<T*>(p);
    return rc;
}

// Makes room for `extra` more elements in `a`. Returns 0 or -1 (logged).
// Inline: the test runs for every line and mark.
template <typename T, uint32_t First>
[[gnu::always_inline]] inline int ctx_array_reserve(ParserContext* ctx, ParserArray<T, First>* a,
                                                    uint32_t extra = 1) {
    if (uint64_t(a->count) + extra <= a->capacity) return 0;
    return ctx_array_grow(ctx, a, extra);
}
