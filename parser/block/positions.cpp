// Source ranges of block records: starts at the first mark or content
// byte, ends at the end of the last line that holds the block's content.
#include "parser/block/positions.h"

namespace {

uint32_t line_end_at(const ParserContext* ctx, uint32_t p) {
    while (p < ctx->size && ctx->text[p] != '\n' && ctx->text[p] != '\r') p++;
    return p;
}

int push_range(ParserContext* ctx, uint32_t beg, uint32_t* index) {
    if (ctx_array_reserve(ctx, &ctx->positions) < 0) return -1;
    *index = ctx->positions.count;
    ctx->positions.items[ctx->positions.count++] = OffsetRange{beg, beg};
    return 0;
}

}  // namespace

int position_open_leaf(ParserContext* ctx, uint32_t beg, LineKind kind) {
    const char* t = ctx->text;
    if (kind == LK_ATX_HEADING) {
        // The line's content begins after the "#" run.
        while (beg > 0 && (t[beg - 1] == ' ' || t[beg - 1] == '\t')) beg--;
        while (beg > 0 && t[beg - 1] == '#') beg--;
    }
    // HTML and front matter lines keep all their indentation as text, so
    // their range starts where the line's content does, blanks included.
    uint32_t index;
    return push_range(ctx, beg, &index);
}

void position_close_leaf(ParserContext* ctx, uint32_t last_end, bool fenced) {
    OffsetRange& r = ctx->positions.items[ctx->positions.count - 1];
    uint32_t end = line_end_at(ctx, last_end);
    if (fenced && ctx->fence_close_end > end) end = ctx->fence_close_end;
    if (end < r.beg) end = r.beg;
    r.end = end;
    ctx->last_block_end = end;
}

void position_drop_leaf(ParserContext* ctx) {
    ctx->positions.count--;
}

int position_open_container(ParserContext* ctx, uint32_t beg) {
    uint32_t index;
    if (push_range(ctx, beg, &index) < 0 || ctx_array_reserve(ctx, &ctx->open_positions) < 0)
        return -1;
    ctx->open_positions.items[ctx->open_positions.count++] = index;
    return 0;
}

void position_close_container(ParserContext* ctx) {
    OffsetRange& r = ctx->positions.items[ctx->open_positions.items[--ctx->open_positions.count]];
    uint32_t end = ctx->last_block_end;
    if (end <= r.beg) {
        // No content: the mark alone ("-", "1.", ">").
        end = r.beg;
        uint32_t e = line_end_at(ctx, end);
        while (end < e && ctx->text[end] != ' ' && ctx->text[end] != '\t') end++;
    }
    r.end = end;
    if (end > ctx->last_block_end) ctx->last_block_end = end;
}
