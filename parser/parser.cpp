// parse_markdown: checks the callback record and drives the block and
// emission phases over one ParserContext.
#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/emit.h"
#include "parser/block/line_runs.h"
#include "parser/block/lines.h"
#include "parser/context.h"
#include "parser/footnotes.h"
#include "parser/inline/inline_smart.h"
#include "parser/refdefs.h"

// The block phase: every line analysed once and filed into block records;
// then the current block ended, the reference table built and every
// container closed. Returns 0 or -1.
static int run_block_phase(ParserContext* ctx) {
    LineCursor cur;
    line_cursor_init(&cur);
    uint32_t off = 0;
    while (off < ctx->size) {
        if (analyse_run(ctx, &cur, &off) < 0) return -1;
        if (off >= ctx->size) break;
        LineInfo* line = cur.pivot == &cur.slots[0] ? &cur.slots[1] : &cur.slots[0];
        uint32_t next;
        if (analyse_line(ctx, &cur, off, line, &next) < 0) return -1;
        if (process_line(ctx, &cur, line) < 0) return -1;
        off = next;
    }
    if (end_current_block(ctx) < 0) return -1;
    if (ctx->ref_defs.count > 0 && build_ref_table(ctx) < 0) return -1;
    if (ctx->footnotes.count > 0 && build_footnote_table(ctx) < 0) return -1;
    return close_containers(ctx, 0);
}

int parse_markdown(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                   void* userdata) {
    return parse_markdown_with(text, size, callbacks, userdata, nullptr);
}

int parse_markdown_with(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                        void* userdata, const ParserAllocator* allocator) {
    if (callbacks->abi_version != 0) {
        if (callbacks->log_message) callbacks->log_message("Unsupported abi_version.", userdata);
        return -1;
    }
    ParserContext ctx;
    context_setup(&ctx, text, size, callbacks, userdata);
    ctx.allocator = allocator;
    SmartState smart;
    if (ctx.callbacks.flags & PARSE_SMART_PUNCTUATION) smart_install(&ctx, &smart);
    ctx.special_walk = ctx.smart || (ctx.callbacks.flags & PARSE_SOURCE_POSITIONS);

    int rc = ctx_enter_block(&ctx, BLOCK_DOC, nullptr);
    if (rc == 0) rc = run_block_phase(&ctx);
    if (rc == 0) {
        ctx.containers.count = 0;
        rc = emit_blocks(&ctx);
    }
    // A callback that stopped the parse gets no further calls.
    ctx.block_bytes.count = 0;
    if (rc == 0) rc = ctx_leave_block(&ctx, BLOCK_DOC, nullptr);
    context_cleanup(&ctx);
    if (ctx.smart) smart_free(&smart);
    return rc;
}
