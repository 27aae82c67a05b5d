// Opening and closing containers: the container stack, the one mapping
// from a container to its block records, and the records written when a
// line opens, continues or closes containers.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// The byte of a block quote's mark.
constexpr char QUOTE_MARK = '>';

// Value of a summary field (run_end, run_min_cc, comp_index, min_colons)
// that has nothing to summarise.
constexpr uint32_t NO_CONTAINER = 0xFFFFFFFFu;

// Every question about a container's kind is one switch below, with no
// default: a new kind does not compile until each of them has its answer.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"

inline bool is_list_item(ContainerKind k) {
    switch (k) {
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
            return true;
        case CONTAINER_QUOTE:
        case CONTAINER_ALERT:
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
        case CONTAINER_FOOTNOTE:
            return false;
    }
    __builtin_unreachable();
}

// Block quotes and alerts: continued by their mark on every line.
inline bool is_quote_class(ContainerKind k) {
    switch (k) {
        case CONTAINER_QUOTE:
        case CONTAINER_ALERT:
            return true;
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
        case CONTAINER_FOOTNOTE:
            return false;
    }
    __builtin_unreachable();
}

// Components and templates: their runs are continued as a whole.
inline bool is_component_class(ContainerKind k) {
    switch (k) {
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
            return true;
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
        case CONTAINER_QUOTE:
        case CONTAINER_ALERT:
        case CONTAINER_FOOTNOTE:
            return false;
    }
    __builtin_unreachable();
}

// Continued by indentation, and by a blank line (list items and footnote
// definitions), rather than by a mark or as a run.
inline bool is_indent_class(ContainerKind k) {
    switch (k) {
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
        case CONTAINER_FOOTNOTE:
            return true;
        case CONTAINER_QUOTE:
        case CONTAINER_ALERT:
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
            return false;
    }
    __builtin_unreachable();
}

// Whether a blank line whose innermost continued container is of kind k
// is taken as a blank inside an item: it may then loosen the lists above
// (only list items are ever loosened, update_containers) and make an item
// opened just before start with a blank line. A blank within a quote is the
// quote's own, and one within a footnote the footnote's.
inline bool blank_is_inside_item(ContainerKind k) {
    switch (k) {
        case CONTAINER_BULLET_ITEM:
        case CONTAINER_ORDERED_ITEM:
        case CONTAINER_COMPONENT:
        case CONTAINER_TEMPLATE:
            return true;
        case CONTAINER_QUOTE:
        case CONTAINER_ALERT:
        case CONTAINER_FOOTNOTE:
            return false;
    }
    __builtin_unreachable();
}

#pragma GCC diagnostic pop

// The block type of a container's records (for a list item, its list's).
BlockType container_block_type(const Container* c);

// Pushes a container (growing the stack) and fills its run summaries.
// Returns its index or -1.
int64_t push_container(ParserContext* ctx, const Container* c);

// Drops the innermost container (its closer records are the caller's).
void pop_container(ParserContext* ctx);

// Index after the run (of list items, or of components and templates)
// holding container i.
uint32_t run_end_of(const ParserContext* ctx, uint32_t i);

// Closes open containers from the innermost down to index n, pushing their
// closer records. Returns 0 or -1.
int close_containers(ParserContext* ctx, uint32_t n);

// Keeps the scan counters within the container stack after containers at
// index `n` and beyond were closed.
void scan_truncate(LineScan* s, uint32_t n);

// Container bookkeeping once a line's kind is known: loosening the list a
// blank line left open, closing what the line does not continue, the
// records of a new sibling item and of every container the line opened.
// Returns 0 or -1.
int update_containers(ParserContext* ctx, LineScan* s, bool prev_loosening, bool line_blank);
