// Interim inline phase: reports each line of a leaf block as plain text with
// a soft break between lines, and table rows the same way, until the inline
// parser replaces this file.
#include "parser/inline.h"

int emit_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        if (i > 0) {
            int rc = ctx_text(ctx, TEXT_SOFTBR, "\n", 1);
            if (rc) return rc;
        }
        if (lines[i].end > lines[i].beg) {
            int rc = ctx_text(ctx, TEXT_NORMAL, ctx->text + lines[i].beg,
                              lines[i].end - lines[i].beg);
            if (rc) return rc;
        }
    }
    return 0;
}

int emit_table(ParserContext* ctx, const BlockLine* lines, uint32_t count, uint32_t) {
    return emit_inlines(ctx, lines, count);
}

void inline_state_init(ParserContext*) {}
void inline_state_free(ParserContext*) {}
