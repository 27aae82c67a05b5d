// Opening and closing containers: the container stack, the one mapping
// from a container to its block records, and the records written when a
// line opens, continues or closes containers.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Marks of the containers that are not list items.
constexpr char QUOTE_MARK = '>';      // block quote, or alert once its marker is seen
constexpr char COMPONENT_MARK = ':';  // block component
constexpr char TEMPLATE_MARK = '#';   // template inside a component

// Value of a summary field (run_end, run_min_cc, comp_index, min_colons)
// that has nothing to summarise.
constexpr uint32_t NO_CONTAINER = 0xFFFFFFFFu;

inline bool is_list_mark(char m) {
    return m == '-' || m == '+' || m == '*' || m == '.' || m == ')';
}
inline bool is_ordered_mark(char m) {
    return m == '.' || m == ')';
}
// Components and templates: their runs are continued as a whole.
inline bool is_component_class(char m) {
    return m == COMPONENT_MARK || m == TEMPLATE_MARK;
}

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
