// The state of one parse (ParserContext), shared by every parser file, and
// the helpers that call callbacks and log their failures.
#pragma once

#include <cstdint>

#include "parser/inline_state.h"
#include "parser/parser.h"

struct RefDef;

// One line of a leaf block: document byte offsets [beg, end), container
// prefixes and line ending outside the range.
struct BlockLine {
    uint32_t beg;
    uint32_t end;
};

struct ParserContext {
    // Input and callbacks.
    const char* text;
    uint32_t size;  // bytes in text
    ParseCallbacks callbacks;
    void* userdata;

    // Link reference definitions and their table.
    RefDef* ref_defs;
    uint32_t ref_def_count;
    uint32_t ref_def_capacity;
    void** ref_def_buckets;  // null, a RefDef inside ref_defs, or a heap list
    uint32_t ref_def_bucket_count;
    // Bytes of reference-link output still allowed; keeps output linear.
    uint32_t ref_output_budget;

    // Inline phase.
    unsigned char mark_char_map[256];  // non-zero: the inline scan stops at this byte
    InlineState inl;

    // Block phase.
    char* block_bytes;  // every block record, in document order
    uint32_t block_size;
    uint32_t block_capacity;
};

// Zeroes the context and does the set-up of a parse: input, callbacks, the
// inline mark character map, the reference budget and the inline state.
void context_setup(ParserContext* ctx, const char* text, uint32_t size,
                   const ParseCallbacks* callbacks, void* userdata);

// Frees everything the parse allocated through the context.
void context_cleanup(ParserContext* ctx);

// Logs through the caller's log_message when one is set.
void ctx_log(ParserContext* ctx, const char* message);

// Callback wrappers: a non-zero return is logged with the callback's
// "Aborted from ..." message and returned.
int ctx_enter_block(ParserContext* ctx, BlockType type, const void* detail);
int ctx_leave_block(ParserContext* ctx, BlockType type, const void* detail);
int ctx_enter_span(ParserContext* ctx, SpanType type, const void* detail);
int ctx_leave_span(ParserContext* ctx, SpanType type, const void* detail);
int ctx_text(ParserContext* ctx, TextType type, const char* text, uint32_t size);

// Allocation wrappers: on failure they log "malloc() failed." or
// "realloc() failed." and return null.
void* ctx_malloc(ParserContext* ctx, uint64_t size);
void* ctx_realloc(ParserContext* ctx, void* ptr, uint64_t size);

// Growth rule of the parser's arrays: capacity + capacity / 2, from `first`.
// Returns 0 and the new capacity, or -1 (logged) when it passes 32 bits.
int ctx_grow_capacity(ParserContext* ctx, uint32_t capacity, uint32_t first, uint32_t* out);
