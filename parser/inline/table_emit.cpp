// Table emission: alignments from the delimiter row, then the head and body
// rows, split into cells at their unescaped pipes.
#include <cstdlib>

#include "parser/inline/inline.h"
#include "parser/inline/inline_internal.h"
#include "parser/table_row.h"

// With Positions each row and cell is preceded by its source range: a
// row's line content, a cell's content without the blanks around it (a
// cell the row lacks: an empty range at the row's end).
template <bool Positions>
static int emit_table_cell(ParserContext* ctx, BlockType type, TableAlign align, uint32_t beg,
                           uint32_t end) {
    while (beg < end && is_ascii_blank(ctx->text[beg])) beg++;
    while (end > beg && is_ascii_blank(ctx->text[end - 1])) end--;
    if constexpr (Positions) ctx->callbacks.source_range(beg, end, ctx->userdata);
    CellDetail d = {align};
    int rc = ctx_enter_block(ctx, type, &d);
    if (rc) return rc;
    if (end > beg) {
        BlockLine cell = {beg, end};
        ctx->inl.in_table_cell = 1;  // "\|" is a pipe even inside code spans
        rc = emit_inlines(ctx, &cell, 1);
        ctx->inl.in_table_cell = 0;
        if (rc) return rc;
    }
    return ctx_leave_block(ctx, type, &d);
}

template <bool Positions>
static int emit_table_row(ParserContext* ctx, BlockType type, const BlockLine* row,
                          const TableAlign* aligns, uint32_t columns) {
    if constexpr (Positions) ctx->callbacks.source_range(row->beg, row->end, ctx->userdata);
    int rc = ctx_enter_block(ctx, BLOCK_TR, nullptr);
    uint32_t col = 0;
    // Cells beyond the columns are dropped, missing ones are empty.
    split_table_row(ctx->text, row->beg, row->end, [&](uint32_t b, uint32_t e) {
        if (!rc && col < columns) rc = emit_table_cell<Positions>(ctx, type, aligns[col++], b, e);
    });
    for (; !rc && col < columns; col++)
        rc = emit_table_cell<Positions>(ctx, type, aligns[col], row->end, row->end);
    if (rc) return rc;
    return ctx_leave_block(ctx, BLOCK_TR, nullptr);
}

template <bool Positions>
static int emit_table_rows(ParserContext* ctx, const BlockLine* lines, uint32_t count,
                           uint32_t columns) {
    TableAlign* aligns =
        static_cast<TableAlign*>(ctx_malloc(ctx, uint64_t(columns ? columns : 1) * sizeof *aligns));
    if (!aligns) return -1;
    const char* t = ctx->text;
    uint32_t pos = lines[1].beg, end = lines[1].end;
    for (uint32_t c = 0; c < columns; c++) {
        while (pos < end && t[pos] != '-') pos++;
        bool left = pos > lines[1].beg && pos < end && t[pos - 1] == ':';
        while (pos < end && t[pos] == '-') pos++;
        bool right = pos < end && t[pos] == ':';
        aligns[c] = left ? (right ? ALIGN_CENTER : ALIGN_LEFT) : (right ? ALIGN_RIGHT : ALIGN_NONE);
    }
    int rc = ctx_enter_block(ctx, BLOCK_THEAD, nullptr);
    if (!rc) rc = emit_table_row<Positions>(ctx, BLOCK_TH, &lines[0], aligns, columns);
    if (!rc) rc = ctx_leave_block(ctx, BLOCK_THEAD, nullptr);
    if (!rc && count > 2) {
        rc = ctx_enter_block(ctx, BLOCK_TBODY, nullptr);
        for (uint32_t r = 2; !rc && r < count; r++)
            rc = emit_table_row<Positions>(ctx, BLOCK_TD, &lines[r], aligns, columns);
        if (!rc) rc = ctx_leave_block(ctx, BLOCK_TBODY, nullptr);
    }
    free(aligns);
    return rc;
}

int emit_table(ParserContext* ctx, const BlockLine* lines, uint32_t count, uint32_t columns) {
    if (ctx->callbacks.flags & PARSE_SOURCE_POSITIONS)
        return emit_table_rows<true>(ctx, lines, count, columns);
    return emit_table_rows<false>(ctx, lines, count, columns);
}
