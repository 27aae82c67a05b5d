// Footnote definitions: the container "[^label]:" opens in line analysis,
// and the emission steps that pass a definition over where it stands and
// replay the referenced ones, in order of number, after the last block.
#include "parser/block/footnotes.h"

#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/emit.h"
#include "parser/block/line_parts.h"
#include "parser/block/lines.h"
#include "parser/block/positions.h"
#include "parser/footnotes.h"

int open_footnote_def(ParserContext* ctx, LineCursor* cur, LineScan* s) {
    const char* t = ctx->text;
    uint32_t label_beg, label_end, after;
    if (!match_footnote_def(t, s->off, s->line_end, &label_beg, &label_end, &after)) return 0;
    if (s->n_children == 0) {
        if (s->n_brothers == 0) cur->pivot = &cur->blank;
        if (close_containers(ctx, s->n_parents + s->n_brothers) < 0) return -1;
    }
    int64_t entry = add_footnote_def(ctx, label_beg, label_end);
    if (entry < 0) return -1;
    Container c = {};
    c.kind = CONTAINER_FOOTNOTE;
    c.entry = uint32_t(entry);
    c.mark_column = s->indent;
    // Continued by four columns of indentation wherever its mark stood.
    c.content_column = CODE_INDENT;
    c.mark_offset = s->off;
    if (push_container(ctx, &c) < 0) return -1;
    s->n_children++;
    // The content starts after the colon and its blanks (`after`), at no
    // indentation: "[^a]:     x" is a paragraph. The label holds no tab, so
    // the colon's column is counted in bytes, the blanks' by skip_ws.
    uint32_t p = label_end + 2, col = s->col + (p - s->off);
    if (col > kMaxColumn) col = kMaxColumn;
    skip_ws(t, after, &p, &col);
    s->off = after;
    s->col = col;
    s->indent = 0;
    return 1;
}

uint32_t skip_footnote_records(ParserContext* ctx, uint32_t pos) {
    const bool positions = tracks_positions(ctx);
    uint32_t depth = 0;
    for (;;) {
        const BlockRecord* b = block_at(ctx, pos);
        const bool closer = b->flags & BLOCK_CLOSER;
        if (b->type == BLOCK_FOOTNOTE_DEF && b->count < ctx->footnotes.count) {
            FootnoteEntry& e = ctx->footnotes.items[b->count];
            if (!closer) {
                e.record_beg = pos;
                e.position = ctx->position_next;
            }
        }
        if (positions && !closer) ctx->position_next++;
        uint32_t size = uint32_t(sizeof(BlockRecord));
        if (!(b->flags & (BLOCK_OPENER | BLOCK_CLOSER)))
            size += b->count *
                    uint32_t(block_is_verbatim(b->type) ? sizeof(VerbatimLine) : sizeof(BlockLine));
        pos += size;
        if (b->type == BLOCK_FOOTNOTE_DEF) {
            if (closer) {
                if (b->count < ctx->footnotes.count)
                    ctx->footnotes.items[b->count].record_end = pos;
                if (--depth == 0) return pos;
            } else {
                depth++;
            }
        }
    }
}

FootnoteDetail footnote_detail(const ParserContext* ctx, uint32_t index) {
    const FootnoteEntry& e = ctx->footnotes.items[index];
    return FootnoteDetail{.number = e.number,
                          .label = ctx->text + e.label_beg,
                          .label_size = e.label_end - e.label_beg,
                          .ref_count = e.ref_total};
}

namespace {

void ignore_range(uint32_t, uint32_t, void*) {}

// Replays the footnotes by number, from `first` on, while new ones join
// the order (a reference inside a footnote numbers the one it names).
int replay_footnotes(ParserContext* ctx, uint32_t first) {
    for (uint32_t q = first; q < ctx->footnote_order.count; q++) {
        const FootnoteEntry& e = ctx->footnotes.items[ctx->footnote_order.items[q]];
        ctx->position_next = e.position;
        int rc = emit_records_between(ctx, e.record_beg, e.record_end);
        if (rc != 0) return rc;
    }
    return 0;
}

// A walk over the footnotes with every callback swallowed: it numbers the
// footnotes first referenced inside footnotes and counts every reference,
// so that each detail is final when it is reported. What it spends of the
// reference budget is given back, and it logs nothing.
int count_footnote_refs(ParserContext* ctx) {
    const ParseCallbacks saved = ctx->callbacks;
    const uint32_t budget = ctx->ref_output_budget;
    ctx->callbacks.enter_block = ignore_block;
    ctx->callbacks.leave_block = ignore_block;
    ctx->callbacks.enter_span = ignore_span;
    ctx->callbacks.leave_span = ignore_span;
    ctx->callbacks.text = ignore_text;
    ctx->callbacks.source_range = ignore_range;
    ctx->callbacks.log_message = nullptr;
    int rc = replay_footnotes(ctx, 0);
    ctx->callbacks = saved;
    ctx->ref_output_budget = budget;
    return rc;
}

}  // namespace

int emit_footnote_section(ParserContext* ctx) {
    const uint32_t in_text = ctx->footnote_order.count;
    if (in_text == 0) return 0;
    for (uint32_t q = 0; q < in_text; q++) {
        FootnoteEntry& e = ctx->footnotes.items[ctx->footnote_order.items[q]];
        e.refs_in_text = e.refs_seen;
    }
    int rc = count_footnote_refs(ctx);
    if (rc != 0) return rc;
    for (uint32_t q = 0; q < ctx->footnote_order.count; q++) {
        FootnoteEntry& e = ctx->footnotes.items[ctx->footnote_order.items[q]];
        e.ref_total = e.refs_seen;
        e.refs_seen = e.refs_in_text;
    }
    const FootnotesDetail d = {.count = ctx->footnote_order.count};
    rc = ctx_enter_block(ctx, BLOCK_FOOTNOTES, &d);
    if (rc == 0) rc = replay_footnotes(ctx, 0);
    if (rc == 0) rc = ctx_leave_block(ctx, BLOCK_FOOTNOTES, &d);
    return rc;
}
