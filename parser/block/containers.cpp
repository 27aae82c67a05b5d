// Opening and closing containers: the container stack with its run
// summaries, and the opener and closer records of every container.
#include "parser/block/containers.h"

#include "parser/block/blocks.h"
#include "parser/block/positions.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"

// Keeps the stack of open containers in step with the opener and closer records in block_bytes.
// push_container only stacks an entry and fills its summaries; update_containers writes the
// openers once the line's kind is known, while close_containers writes closers and pops together,
// innermost first. A list item stands for two nested records, its list outside and BLOCK_LI
// inside. Openers and closers take their type from the one mapping here, so they match.
BlockType container_block_type(const Container* c) {
    switch (c->kind) {
        case CONTAINER_BULLET_ITEM:
            return BLOCK_UL;
        case CONTAINER_ORDERED_ITEM:
            return BLOCK_OL;
        case CONTAINER_QUOTE:
            return BLOCK_QUOTE;
        case CONTAINER_ALERT:
            return BLOCK_ALERT;
        case CONTAINER_COMPONENT:
            return BLOCK_COMPONENT;
        case CONTAINER_TEMPLATE:
            return BLOCK_TEMPLATE;
        case CONTAINER_FOOTNOTE:
            return BLOCK_FOOTNOTE_DEF;
    }
    __builtin_unreachable();
}

namespace {

// The value of a record of container c that is not a list's: the entry
// index of an alert, component, template or footnote, 0 for a quote.
uint32_t entry_value(const Container* c) {
    switch (c->kind) {
        case CONTAINER_ALERT:
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
        case CONTAINER_FOOTNOTE:
            return c->entry;
        case CONTAINER_QUOTE:
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
            return 0;
    }
    __builtin_unreachable();
}

#pragma GCC diagnostic pop

// The opener records of container i: a list item opens its list too, and
// the list opener's offset is kept so that a later blank line can loosen it.
int push_opener_records(ParserContext* ctx, uint32_t i) {
    Container& c = ctx->containers.items[i];
    BlockType type = container_block_type(&c);
    if (!is_list_item(c.kind)) {
        if (push_container_record(ctx, type, entry_value(&c), 0, BLOCK_OPENER) < 0) return -1;
        return tracks_positions(ctx) ? position_open_container(ctx, c.mark_offset) : 0;
    }
    if (end_current_block(ctx) < 0) return -1;
    // The list and its first item both start at the mark, hence two opens; push_closer_records
    // undoes them with two closes.
    if (tracks_positions(ctx) && (position_open_container(ctx, c.mark_offset) < 0 ||
                                  position_open_container(ctx, c.mark_offset) < 0))
        return -1;
    ctx->current_block = NO_CURRENT_BLOCK;
    // Taken only after the current block has ended, so that the list opener lands exactly at this
    // offset. An offset, unlike a pointer, stays valid if the buffer moves.
    c.opener_offset = ctx->block_bytes.count;
    if (push_container_record(ctx, type, c.kind == CONTAINER_ORDERED_ITEM ? c.start : 0,
                              uint8_t(c.mark), BLOCK_OPENER) < 0)
        return -1;
    return push_container_record(ctx, BLOCK_LI, c.task_offset, c.task, BLOCK_OPENER);
}

// The closer records of container c: a list item closes its list too.
int push_closer_records(ParserContext* ctx, const Container* c) {
    BlockType type = container_block_type(c);
    if (!is_list_item(c->kind)) {
        if (push_container_record(ctx, type, entry_value(c), 0, BLOCK_CLOSER) < 0) return -1;
        if (tracks_positions(ctx)) position_close_container(ctx);
        return 0;
    }
    if (push_container_record(ctx, BLOCK_LI, c->task ? c->task_offset : 0, c->task, BLOCK_CLOSER) <
        0)
        return -1;
    if (tracks_positions(ctx)) {
        position_close_container(ctx);  // the item
        position_close_container(ctx);  // its list
    }
    // The start number is not repeated: an ordered list starting at 3 has 3 on its opener and 0
    // here.
    return push_container_record(ctx, type, 0, uint8_t(c->mark), BLOCK_CLOSER);
}

}  // namespace

int64_t push_container(ParserContext* ctx, const Container* c) {
    if (ctx_array_reserve(ctx, &ctx->containers) < 0) return -1;
    const uint32_t i = ctx->containers.count;
    const Container* prev = i > 0 ? &ctx->containers.items[i - 1] : nullptr;
    Container n = *c;
    bool comp = is_component_class(n.kind);
    // Quotes, alerts and footnotes pass neither test, so each forms a run of its own.
    bool same_run = prev && ((comp && is_component_class(prev->kind)) ||
                             (is_list_item(n.kind) && is_list_item(prev->kind)));
    uint32_t own_cc = comp && n.content_column > 0 ? n.content_column : NO_CONTAINER;
    n.run_beg = same_run ? prev->run_beg : i;
    n.run_end = NO_CONTAINER;
    // run_end is kept only in a run's first entry, where run_end_of looks it up. With list items
    // at 1 and 2, pushing a quote at 3 sets entry 1's run_end to 3.
    if (prev && !same_run) ctx->containers.items[prev->run_beg].run_end = i;
    // NO_CONTAINER is the largest uint32_t, so any real column beats it: a component at column 2
    // pushed onto a run with minimum 4 gives 2.
    n.run_min_cc = same_run && prev->run_min_cc < own_cc ? prev->run_min_cc : own_cc;
    // comp_index and min_colons cover the entries from the bottom up to i, so popping what lies
    // above never makes them stale.
    n.comp_index = n.kind == CONTAINER_COMPONENT ? i : prev ? prev->comp_index : NO_CONTAINER;
    n.min_colons = prev ? prev->min_colons : NO_CONTAINER;
    if (n.kind == CONTAINER_COMPONENT && n.colons < n.min_colons) n.min_colons = n.colons;
    ctx->containers.items[i] = n;
    return ctx->containers.count++;
}

void pop_container(ParserContext* ctx) {
    // The dropped entry stays readable at index k. If it did not begin a run, its run is still the
    // top one and run_end needs no change.
    uint32_t k = --ctx->containers.count;
    // The run below reaches the top again.
    if (k > 0 && ctx->containers.items[k].run_beg == k)
        ctx->containers.items[ctx->containers.items[k - 1].run_beg].run_end = NO_CONTAINER;
}

uint32_t run_end_of(const ParserContext* ctx, uint32_t i) {
    uint32_t e = ctx->containers.items[ctx->containers.items[i].run_beg].run_end;
    return e == NO_CONTAINER ? ctx->containers.count : e;
}

int close_containers(ParserContext* ctx, uint32_t n) {
    while (ctx->containers.count > n) {
        // Popped only after its records are written, so a failure leaves it on the stack.
        const Container c = ctx->containers.items[ctx->containers.count - 1];
        if (push_closer_records(ctx, &c) < 0) return -1;
        if (c.kind == CONTAINER_COMPONENT) ctx->open_components--;
        pop_container(ctx);
    }
    return 0;
}

void scan_truncate(LineScan* s, uint32_t n) {
    // With n = 3, 3 parents and 1 brother become 3 and 0, since the brother at index 3 is gone; 2
    // parents and 1 brother stay as they are.
    if (s->n_parents >= n) {
        s->n_parents = n;
        s->n_brothers = 0;
    } else if (s->n_parents + s->n_brothers > n) {
        s->n_brothers = 0;
    }
}

int update_containers(ParserContext* ctx, LineScan* s, bool prev_loosening, bool line_blank) {
    uint32_t continued = s->n_parents + s->n_brothers;
    // Being above the floor also means continued is at least 1, which keeps the index below in
    // range.
    if (prev_loosening && !line_blank && continued > ctx->loosening_floor) {
        const Container& c = ctx->containers.items[continued - 1];
        if (is_list_item(c.kind)) block_at(ctx, c.opener_offset)->flags |= BLOCK_LOOSE;
    }
    // When the line has children, the entries from continued on are its new containers and must
    // stay for the opener loop below.
    if (s->n_children == 0 && close_containers(ctx, continued) < 0) return -1;
    if (s->n_brothers > 0) {
        // The sibling item replaces the open one: its closer, the new opener.
        Container& c = ctx->containers.items[s->n_parents];
        if (push_sibling_item_records(ctx, c.task_offset, c.task, s->brother_task_offset,
                                      s->brother_task) < 0)
            return -1;
        if (tracks_positions(ctx)) {
            position_close_container(ctx);
            if (position_open_container(ctx, s->brother_mark_offset) < 0) return -1;
        }
        // Only the task fields change: opener_offset, start and mark belong to the list, which
        // stays open.
        c.task = s->brother_task;
        c.task_offset = s->brother_task_offset;
    }
    for (uint32_t i = continued; i < ctx->containers.count; i++)
        if (push_opener_records(ctx, i) < 0) return -1;
    // Counts a line that starts an item at index 0, as a sibling or on an emptied stack; an item
    // inside a top-level quote is not counted.
    if (s->n_parents == 0 && ctx->containers.count > 0 &&
        (s->n_brothers > 0 || (continued == 0 && is_list_item(ctx->containers.items[0].kind))))
        ctx->top_items++;
    return 0;
}
