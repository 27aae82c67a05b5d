// Callback and allocation wrappers shared by every parser file.
#include "parser/context.h"

#include <cstdlib>
#include <cstring>

#include "parser/footnotes.h"
#include "parser/inline/inline.h"
#include "parser/refdefs.h"

// Prepares and tears down the state of one parse and gives the parser its logging and memory
// calls. Setup records the input and callbacks, then derives the mark map, output budget and
// indent rule from the flags, so the flags must be settled first. Allocations go through the
// context's allocator when it has one, else the C library, and a failure is logged before it is
// returned to the caller.
void context_setup(ParserContext* ctx, const char* text, uint32_t size,
                   const ParseCallbacks* callbacks, void* userdata) {
    // This clears `allocator` too, so a custom one has to be set after this call.
    memset(ctx, 0, sizeof *ctx);
    ctx->text = text;
    ctx->size = size;
    // One search of the whole document spares one per verbatim line.
    ctx->text_has_nul = size > 0 && memchr(text, '\0', size) != nullptr;
    ctx->callbacks = *callbacks;
    // Ranges are kept only for a caller that takes them.
    if (!ctx->callbacks.source_range) ctx->callbacks.flags &= ~uint32_t(PARSE_SOURCE_POSITIONS);
    ctx->userdata = userdata;
    inline_mark_map(ctx->callbacks.flags, ctx->mark_char_map);
    // At most 16 bytes of reference-link output per input byte, capped at 1 MiB.
    uint64_t budget = uint64_t(size) * 16;
    // 1000 bytes of input give 16000; 65536 bytes or more give the cap. The product is 64-bit, so
    // a large `size` cannot wrap below it.
    ctx->ref_output_budget = budget > 0x100000 ? 0x100000 : uint32_t(budget);
    ctx->current_block = NO_CURRENT_BLOCK;
    ctx->footnote_replay = NO_FOOTNOTE_REPLAY;
    ctx->code_indent_offset =
        (ctx->callbacks.flags & PARSE_NO_INDENTED_CODE) ? NO_INDENTED_CODE : CODE_INDENT;
    inline_state_init(ctx);
}

void context_cleanup(ParserContext* ctx) {
    free_ref_defs(ctx);
    free_footnotes(ctx);
    inline_state_free(ctx);
    parser_array_free(&ctx->block_bytes);
    parser_array_free(&ctx->containers);
    parser_array_free(&ctx->components);
    parser_array_free(&ctx->templates);
    parser_array_free(&ctx->positions);
    parser_array_free(&ctx->open_positions);
    parser_array_free(&ctx->alerts);
}

int ignore_block(BlockType, const void*, void*) {
    return 0;
}
int ignore_span(SpanType, const void*, void*) {
    return 0;
}
int ignore_text(TextType, const char*, unsigned, void*) {
    return 0;
}

void ctx_log(ParserContext* ctx, const char* message) {
    if (ctx->callbacks.log_message) ctx->callbacks.log_message(message, ctx->userdata);
}

// `which` indexes the table directly, so its order must match CallbackName's values.
void ctx_log_abort(ParserContext* ctx, CallbackName which) {
    static const char* const messages[] = {
        "Aborted from enter_block() callback.", "Aborted from leave_block() callback.",
        "Aborted from enter_span() callback.",  "Aborted from leave_span() callback.",
        "Aborted from text() callback.",
    };
    ctx_log(ctx, messages[which]);
}

// A request above UINT32_MAX fails without reaching the allocator. Zero bytes are asked for as
// one, so that null can only mean failure.
void* ctx_malloc(ParserContext* ctx, uint64_t size) {
    void* p = nullptr;
    if (size <= UINT32_MAX) {
        size_t n = size_t(size ? size : 1);
        const ParserAllocator* a = ctx->allocator;
        p = a ? a->malloc_fn(n, a->userdata) : malloc(n);
    }
    if (!p) ctx_log(ctx, "malloc() failed.");
    return p;
}

// Has the same limits as ctx_malloc. Null does not mean that `ptr` was released: callers keep the
// old pointer until the result is checked.
void* ctx_realloc(ParserContext* ctx, void* ptr, uint64_t size) {
    void* p = nullptr;
    if (size <= UINT32_MAX) {
        size_t n = size_t(size ? size : 1);
        const ParserAllocator* a = ctx->allocator;
        p = a ? a->realloc_fn(ptr, n, a->userdata) : realloc(ptr, n);
    }
    if (!p) ctx_log(ctx, "realloc() failed.");
    return p;
}

// Grows by half: with `first` 8 the capacities run 8, 12, 18, 27. `first` must be at least 2,
// since 1 plus its half rounds back to 1.
int ctx_grow_capacity(ParserContext* ctx, uint32_t capacity, uint32_t first, uint32_t* out) {
    uint64_t next = capacity ? uint64_t(capacity) + capacity / 2 : first;
    if (next > UINT32_MAX) {
        ctx_log(ctx, "realloc() failed.");
        return -1;
    }
    *out = uint32_t(next);
    return 0;
}

// Repeats the growth step until `need` fits: from 8, a need of 20 ends at 27. `items` and
// `capacity` change only after the reallocation succeeds, so on -1 they still describe the old
// array.
int ctx_grow_items(ParserContext* ctx, void** items, uint32_t* capacity, uint64_t need,
                   uint32_t elem_size, uint32_t first) {
    uint32_t cap = *capacity;
    while (cap < need)
        if (ctx_grow_capacity(ctx, cap, first, &cap) < 0) return -1;
    // Multiplied in 64 bits, so that ctx_realloc sees and refuses an oversized total.
    void* p = ctx_realloc(ctx, *items, uint64_t(cap) * elem_size);
    if (!p) return -1;
    *items = p;
    *capacity = cap;
    return 0;
}
