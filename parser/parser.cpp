// parse_markdown: checks the callback record, sets up the ParserContext,
// drives the block and emission phases, and frees everything.
#include <cstdlib>
#include <cstring>

#include "parser/context.h"

static void setup_mark_char_map(ParserContext* ctx) {
    uint32_t f = ctx->callbacks.flags;
    unsigned char* m = ctx->mark_char_map;
    for (const char* c = "\\*_`&;<>[]!"; *c; c++) m[static_cast<unsigned char>(*c)] = 1;
    m[0] = 1;
    if (f & PARSE_STRIKETHROUGH) m['~'] = 1;
    if (f & PARSE_MATH) m['$'] = 1;
    if (f & PARSE_PERMISSIVE_EMAIL_AUTOLINKS) m['@'] = 1;
    if (f & (PARSE_PERMISSIVE_URL_AUTOLINKS | PARSE_COMPONENTS)) m[':'] = 1;
    if (f & PARSE_PERMISSIVE_WWW_AUTOLINKS) m['.'] = 1;
    if (f & (PARSE_TABLES | PARSE_WIKILINKS)) m['|'] = 1;
    if (f & PARSE_COLLAPSE_WHITESPACE) m[' '] = m['\t'] = m['\v'] = m['\f'] = 1;
}

static void cleanup(ParserContext* ctx) {
    free(ctx->block_bytes);
    ctx->block_bytes = nullptr;
}

int parse_markdown(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                   void* userdata) {
    if (callbacks->abi_version != 0) {
        if (callbacks->log_message) callbacks->log_message("Unsupported abi_version.", userdata);
        return -1;
    }
    ParserContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.text = text;
    ctx.size = size;
    ctx.callbacks = *callbacks;
    ctx.userdata = userdata;
    setup_mark_char_map(&ctx);
    uint64_t budget = uint64_t(size) * 16;
    ctx.ref_output_budget = budget > 0x100000 ? 0x100000 : uint32_t(budget);

    int rc = ctx_enter_block(&ctx, BLOCK_DOC, nullptr);
    if (rc != 0) {
        cleanup(&ctx);
        return rc;
    }
    ctx.block_size = 0;
    rc = ctx_leave_block(&ctx, BLOCK_DOC, nullptr);
    cleanup(&ctx);
    return rc;
}
