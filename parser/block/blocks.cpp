// Block records: filing analysed lines into leaf blocks, container records,
// and link reference definitions taken out of paragraphs.
#include "parser/block/blocks.h"

#include <cstdlib>
#include <cstring>

#include "parser/block/positions.h"
#include "parser/refdefs.h"

namespace {

// Appends `size` bytes to block_bytes; returns their offset or -1. Called
// for every line; the rare growth is out of line.
inline int64_t append_bytes(ParserContext* ctx, uint32_t size) {
    // Growth can move the buffer, so callers keep byte offsets and look a record up again with
    // block_at after an append.
    if (ctx_array_reserve(ctx, &ctx->block_bytes, size) < 0) return -1;
    uint32_t at = ctx->block_bytes.count;
    ctx->block_bytes.count += size;
    return at;
}

// Setext headings and tables have no case here: their first line is filed as a paragraph, and
// process_line changes the type once the underline or delimiter row arrives.
BlockType leaf_type(LineKind kind) {
    switch (kind) {
        case LK_THEMATIC_BREAK:
            return BLOCK_HR;
        case LK_ATX_HEADING:
            return BLOCK_H;
        case LK_INDENTED_CODE:
        case LK_FENCED_CODE:
            return BLOCK_CODE;
        case LK_HTML:
            return BLOCK_HTML;
        case LK_FRONTMATTER:
            return BLOCK_FRONTMATTER;
        default:
            return BLOCK_P;
    }
}

// Opens a leaf with no lines yet. Its lines must follow the record directly in block_bytes, so
// nothing else may be appended until the leaf is closed.
int start_block(ParserContext* ctx, const LineInfo* line) {
    int64_t at = append_bytes(ctx, sizeof(BlockRecord));
    if (at < 0) return -1;
    BlockRecord* b = block_at(ctx, uint32_t(at));
    b->type = uint8_t(leaf_type(line->kind));
    b->flags = 0;
    b->data = uint16_t(line->data);
    b->count = 0;
    ctx->current_block = uint32_t(at);
    ctx->last_is_li_opener = 0;
    if (tracks_positions(ctx)) [[unlikely]]
        return position_open_leaf(ctx, line->beg, line->kind);
    return 0;
}

// Files one line into the current block; runs for every line, hence inline.
[[gnu::always_inline]] inline int add_line(ParserContext* ctx, const LineInfo* line) {
    // The block's type decides the entry size, so an open block may only change to a type with the
    // same entry layout, as paragraph, setext heading and table do.
    bool verbatim = block_is_verbatim(block_at(ctx, ctx->current_block)->type);
    int64_t at = append_bytes(ctx, verbatim ? sizeof(VerbatimLine) : sizeof(BlockLine));
    if (at < 0) return -1;
    if (verbatim) {
        VerbatimLine v = {line->beg, line->end, line->indent};
        memcpy(ctx->block_bytes.items + at, &v, sizeof v);
    } else {
        BlockLine l = {line->beg, line->end};
        memcpy(ctx->block_bytes.items + at, &l, sizeof l);
    }
    block_at(ctx, ctx->current_block)->count++;
    return 0;
}

// The current leaf's range ends with its last line holding content.
[[gnu::noinline]] void close_leaf_range(ParserContext* ctx, const BlockRecord* b) {
    if (b->count == 0) return;
    uint32_t last_end;
    if (block_is_verbatim(b->type)) {
        // Indented code keeps the blank lines that follow it.
        const VerbatimLine* v = reinterpret_cast<const VerbatimLine*>(b + 1);
        uint32_t i = b->count - 1;
        // Stops at the first entry even if it is blank, so i cannot wrap below zero.
        while (i > 0 && b->type == BLOCK_CODE && b->data != CODE_FENCED && v[i].beg == v[i].end)
            i--;
        last_end = v[i].end;
    } else {
        last_end = reinterpret_cast<const BlockLine*>(b + 1)[b->count - 1].end;
    }
    position_close_leaf(ctx, last_end, b->type == BLOCK_CODE && b->data == CODE_FENCED);
}

// Takes the link reference definitions off the start of the current
// paragraph or setext heading (whose underline is not offered).
int take_ref_defs(ParserContext* ctx, BlockRecord* b) {
    BlockLine* lines = reinterpret_cast<BlockLine*>(b + 1);
    bool setext = b->type == BLOCK_H && (b->flags & BLOCK_SETEXT);
    uint32_t offered = setext ? b->count - 1 : b->count;
    // A definition starts with "[", so other paragraphs skip the call. A setext block holding only
    // its underline offers nothing.
    if (offered == 0 || lines[0].beg >= lines[0].end || ctx->text[lines[0].beg] != '[') return 0;
    uint32_t consumed = 0;
    if (consume_ref_defs(ctx, lines, offered, &consumed) < 0) return -1;
    if (consumed == 0) return 0;
    // Only a paragraph gets here: a setext heading offers one line less than count, so its
    // underline is always left over.
    if (consumed >= b->count) {
        if (tracks_positions(ctx)) {
            // The definitions still end where they end: a container
            // holding only them reaches that far.
            position_close_leaf(ctx, lines[b->count - 1].end, false);
            position_drop_leaf(ctx);
        }
        // The block is the last thing in block_bytes, so cutting back to its offset removes both
        // the record and its lines.
        ctx->block_bytes.count = ctx->current_block;
        ctx->current_block = NO_CURRENT_BLOCK;
        return 0;
    }
    // The remaining lines move up to stay directly behind the record. With 3 lines and 1 consumed,
    // 2 are moved, count becomes 2 and block_bytes shrinks by one entry.
    memmove(lines, lines + consumed, (b->count - consumed) * sizeof(BlockLine));
    b->count -= consumed;
    ctx->block_bytes.count -= consumed * uint32_t(sizeof(BlockLine));
    return 0;
}

}  // namespace

int push_container_record(ParserContext* ctx, BlockType type, uint32_t value, uint16_t data,
                          uint8_t flags) {
    if (end_current_block(ctx) < 0) return -1;
    // Ending a setext block can leave its underline open as a paragraph. A container record ends
    // that too, since later lines must not be filed across it.
    ctx->current_block = NO_CURRENT_BLOCK;
    int64_t at = append_bytes(ctx, sizeof(BlockRecord));
    if (at < 0) return -1;
    BlockRecord* b = block_at(ctx, uint32_t(at));
    b->type = uint8_t(type);
    b->flags = flags;
    b->data = data;
    b->count = value;
    ctx->last_is_li_opener = type == BLOCK_LI && (flags & BLOCK_OPENER);
    return 0;
}

// Appends the closer of one item and the opener of the next with a single reservation, so a failed
// append leaves neither record behind.
int push_sibling_item_records(ParserContext* ctx, uint32_t closer_value, uint16_t closer_data,
                              uint32_t opener_value, uint16_t opener_data) {
    // One step for the commonest pair of records, a line per list item.
    if (end_current_block(ctx) < 0) return -1;
    ctx->current_block = NO_CURRENT_BLOCK;
    int64_t at = append_bytes(ctx, 2 * sizeof(BlockRecord));
    if (at < 0) return -1;
    BlockRecord* b = block_at(ctx, uint32_t(at));
    b[0].type = uint8_t(BLOCK_LI);
    b[0].flags = BLOCK_CLOSER;
    b[0].data = closer_data;
    b[0].count = closer_value;
    b[1].type = uint8_t(BLOCK_LI);
    b[1].flags = BLOCK_OPENER;
    b[1].data = opener_data;
    b[1].count = opener_value;
    ctx->last_is_li_opener = 1;
    return 0;
}

// Usually clears current_block, but a setext block whose text was all definitions stays open as a
// paragraph. Callers that need to know must check current_block afterwards.
int finish_current_block(ParserContext* ctx) {
    BlockRecord* b = block_at(ctx, ctx->current_block);
    if (b->type == BLOCK_P || (b->type == BLOCK_H && (b->flags & BLOCK_SETEXT))) {
        if (take_ref_defs(ctx, b) < 0) return -1;
        if (ctx->current_block == NO_CURRENT_BLOCK) return 0;
    }
    // Runs before the underline is dropped below, so a setext heading's range still includes it.
    if (tracks_positions(ctx)) [[unlikely]]
        close_leaf_range(ctx, b);
    if (b->type == BLOCK_H && (b->flags & BLOCK_SETEXT)) {
        if (b->count == 1) {
            // Only the underline is left: it is paragraph text after all.
            b->type = BLOCK_P;
            b->flags &= uint8_t(~BLOCK_SETEXT);
            b->data = 0;
            return 0;
        }
        // The underline was filed as the last line only so that it could become text if needed; a
        // real heading does not keep it.
        b->count--;
        ctx->block_bytes.count -= uint32_t(sizeof(BlockLine));
    }
    ctx->current_block = NO_CURRENT_BLOCK;
    return 0;
}

// Files one analysed line. The pivot is the line that later ones are compared with: a different
// kind ends the open block, the same kind continues it.
int process_line(ParserContext* ctx, LineCursor* cur, LineInfo* line) {
    if (line->kind == LK_BLANK) {
        cur->pivot = &cur->blank;
        return end_current_block(ctx);
    }
    if (line->new_block && end_current_block(ctx) < 0) return -1;
    switch (line->kind) {
        case LK_THEMATIC_BREAK:
        case LK_ATX_HEADING:
            cur->pivot = &cur->blank;
            if (end_current_block(ctx) < 0 || start_block(ctx, line) < 0 || add_line(ctx, line) < 0)
                return -1;
            return end_current_block(ctx);
        case LK_SETEXT_UNDERLINE:
            // With no open block there is nothing to underline, so the line is handled as ordinary
            // text after the switch.
            if (ctx->current_block == NO_CURRENT_BLOCK) {
                line->kind = LK_TEXT;
                break;
            }
            {
                BlockRecord* b = block_at(ctx, ctx->current_block);
                b->type = BLOCK_H;
                b->data = uint16_t(line->data);
                b->flags |= BLOCK_SETEXT;
            }
            if (add_line(ctx, line) < 0 || end_current_block(ctx) < 0) return -1;
            // Still open means every line above was a definition. The underline is now the
            // paragraph's first line, and as the pivot it lets following text lines join.
            if (ctx->current_block != NO_CURRENT_BLOCK) {
                line->kind = LK_TEXT;
                cur->pivot = line;
            } else {
                cur->pivot = &cur->blank;
            }
            return 0;
        case LK_TABLE_DELIMITER:
            if (ctx->current_block == NO_CURRENT_BLOCK) {
                line->kind = LK_TEXT;
                break;
            }
            if (block_at(ctx, ctx->current_block)->count > 1) {
                // The lines before the header row stay a paragraph.
                BlockRecord* p = block_at(ctx, ctx->current_block);
                // Copied by value, because its bytes are cut off next and then overwritten by
                // later appends. With 3 paragraph lines, 2 stay a paragraph and the third starts
                // the table.
                const BlockLine last = reinterpret_cast<const BlockLine*>(p + 1)[p->count - 1];
                p->count--;
                ctx->block_bytes.count -= uint32_t(sizeof(BlockLine));
                LineInfo header = {LK_TEXT, 0, 0, last.beg, last.end, 0};
                if (end_current_block(ctx) < 0 || start_block(ctx, &header) < 0 ||
                    add_line(ctx, &header) < 0)
                    return -1;
            }
            {
                BlockRecord* b = block_at(ctx, ctx->current_block);
                b->type = BLOCK_TABLE;
                b->data = uint16_t(line->data);
            }
            // Retags the pivot so that the table rows that follow match its kind and join this
            // block.
            cur->pivot->kind = LK_TABLE_ROW;
            return add_line(ctx, line);
        default:
            break;
    }
    if (line->kind != cur->pivot->kind && end_current_block(ctx) < 0) return -1;
    if (ctx->current_block == NO_CURRENT_BLOCK) {
        if (start_block(ctx, line) < 0) return -1;
        // The pivot points at the caller's LineInfo, which must therefore stay intact while later
        // lines are compared with it.
        cur->pivot = line;
    }
    return add_line(ctx, line);
}
