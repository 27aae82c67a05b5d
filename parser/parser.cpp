// parse_markdown: checks the callback record and drives the block and
// emission phases over one ParserContext.
#include "parser/context.h"

int parse_markdown(const char* text, uint32_t size, const ParseCallbacks* callbacks,
                   void* userdata) {
    if (callbacks->abi_version != 0) {
        if (callbacks->log_message) callbacks->log_message("Unsupported abi_version.", userdata);
        return -1;
    }
    ParserContext ctx;
    context_setup(&ctx, text, size, callbacks, userdata);

    int rc = ctx_enter_block(&ctx, BLOCK_DOC, nullptr);
    if (rc != 0) {
        context_cleanup(&ctx);
        return rc;
    }
    ctx.block_size = 0;
    rc = ctx_leave_block(&ctx, BLOCK_DOC, nullptr);
    context_cleanup(&ctx);
    return rc;
}
