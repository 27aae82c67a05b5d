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

namespace {

// Passes over the records of the definition whose opener is at `pos`; the
// entries of it and of the definitions inside learn their range and
// source position. Returns the offset after its closer.
uint32_t skip_footnote_records(ParserContext* ctx, uint32_t pos) {
    const bool positions = tracks_positions(ctx);
    uint32_t depth = 0;
    for (;;) {
        const BlockRecord* b = block_at(ctx, pos);
        const bool closer = b->flags & BLOCK_CLOSER;
        if (b->type == BLOCK_FOOTNOTE_DEF && !closer) {
            FootnoteEntry& e = ctx->footnotes.items[b->count];
            e.record_beg = pos;
            e.position = ctx->position_next;
        }
        if (positions && !closer) ctx->position_next++;
        uint32_t size = uint32_t(sizeof(BlockRecord));
        if (!(b->flags & (BLOCK_OPENER | BLOCK_CLOSER)))
            size += b->count *
                    uint32_t(block_is_verbatim(b->type) ? sizeof(VerbatimLine) : sizeof(BlockLine));
        pos += size;
        if (b->type == BLOCK_FOOTNOTE_DEF) {
            if (closer) {
                ctx->footnotes.items[b->count].record_end = pos;
                if (--depth == 0) return pos;
            } else {
                depth++;
            }
        }
    }
}

void ignore_range(uint32_t, uint32_t, void*) {}

// The walk that counts the references of the definition [beg, end) where
// it stands, those of the definitions inside included, with every
// callback swallowed: the footnotes they name are numbered in document
// order, and each reference's index is logged for the section's replay.
// What it spends of the reference budget is given back (the replay spends
// it), and only an allocation failure is logged.
int count_definition_refs(ParserContext* ctx, uint32_t beg, uint32_t end) {
    const ParseCallbacks saved = ctx->callbacks;
    const uint32_t budget = ctx->ref_output_budget;
    ctx->callbacks.enter_block = ignore_block;
    ctx->callbacks.leave_block = ignore_block;
    ctx->callbacks.enter_span = ignore_span;
    ctx->callbacks.leave_span = ignore_span;
    ctx->callbacks.text = ignore_text;
    ctx->callbacks.source_range = ignore_range;
    ctx->footnote_logging = 1;
    int rc = emit_records_into_footnotes(ctx, beg, end);
    ctx->footnote_logging = 0;
    ctx->callbacks = saved;
    ctx->ref_output_budget = budget;
    return rc;
}

}  // namespace

int pass_footnote_def(ParserContext* ctx, uint32_t* pos) {
    const uint32_t beg = *pos;
    const uint32_t index = block_at(ctx, beg)->count;
    *pos = skip_footnote_records(ctx, beg);
    // In the section's replay of a footnote, one inside it was counted with
    // it: the replay reads on after that one's references.
    if (ctx->footnote_replay != NO_FOOTNOTE_REPLAY) {
        ctx->footnote_replay = ctx->footnotes.items[index].log_end;
        return 0;
    }
    return count_definition_refs(ctx, beg, *pos);
}

void mark_footnote_log(ParserContext* ctx, uint32_t index, bool closer) {
    FootnoteEntry& e = ctx->footnotes.items[index];
    if (closer)
        e.log_end = ctx->footnote_log.count;
    else
        e.log_beg = ctx->footnote_log.count;
}

FootnoteDetail footnote_detail(const ParserContext* ctx, uint32_t index) {
    const FootnoteEntry& e = ctx->footnotes.items[index];
    return FootnoteDetail{.number = e.number,
                          .label = ctx->text + e.label_beg,
                          .label_size = e.label_end - e.label_beg,
                          .ref_count = e.refs};
}

int emit_footnote_section(ParserContext* ctx) {
    if (ctx->footnote_order.count == 0) return 0;
    const FootnotesDetail d = {.count = ctx->footnote_order.count};
    int rc = ctx_enter_block(ctx, BLOCK_FOOTNOTES, &d);
    for (uint32_t q = 0; rc == 0 && q < ctx->footnote_order.count; q++) {
        const FootnoteEntry& e = ctx->footnotes.items[ctx->footnote_order.items[q]];
        ctx->position_next = e.position;
        ctx->footnote_replay = e.log_beg;
        rc = emit_records_between(ctx, e.record_beg, e.record_end);
    }
    ctx->footnote_replay = NO_FOOTNOTE_REPLAY;
    return rc == 0 ? ctx_leave_block(ctx, BLOCK_FOOTNOTES, &d) : rc;
}
