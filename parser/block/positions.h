// Source ranges of block records, kept only with PARSE_SOURCE_POSITIONS:
// filed while the lines are read, handed out while the records are replayed.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

inline bool tracks_positions(const ParserContext* ctx) {
    return ctx->callbacks.flags & PARSE_SOURCE_POSITIONS;
}

// A new leaf record whose first line, of `kind`, begins its content at
// `beg` (document byte offset). Returns 0 or -1.
int position_open_leaf(ParserContext* ctx, uint32_t beg, LineKind kind);

// The current leaf record ends with the line holding byte `last_end`
// (the end of its last line's content), or at the closing fence.
void position_close_leaf(ParserContext* ctx, uint32_t last_end, bool fenced);

// The current leaf record was dropped (it held only link definitions).
void position_drop_leaf(ParserContext* ctx);

// An opener record of a container whose mark is at `beg`. Returns 0 or -1.
int position_open_container(ParserContext* ctx, uint32_t beg);

// The closer record of the innermost open container record (they close in
// the reverse order of their opening).
void position_close_container(ParserContext* ctx);

// Emission: the range of the next opener or leaf record, of BlockType
// `type`, goes to source_range when that block is entered. Inline: the
// replay calls it for every record.
inline void position_report(ParserContext* ctx, uint8_t type) {
    const OffsetRange r = ctx->positions.items[ctx->position_next++];
    // A paragraph of a tight list item is not entered (the walk's `loose`).
    if (type == BLOCK_P && ctx->containers.count > 0 &&
        !ctx->containers.items[ctx->containers.count - 1].loose)
        return;
    ctx->callbacks.source_range(r.beg, r.end, ctx->userdata);
}
