// State of the inline phase kept in the ParserContext and reused from block
// to block: the mark array, the opener stacks and lists, the attribute records.
#pragma once

#include <cstdint>

#include "parser/array.h"
#include "parser/inline/inline_stops.h"

struct InlineMark;

// An attribute block "{...}" written right after an element's closer.
struct AttrRecord {
    int32_t mark;    // index of the element's closer mark
    uint32_t beg;    // byte offset after "{"
    uint32_t end;    // byte offset of "}"
    uint32_t after;  // byte offset after "}"
};

// The title of a made link: in the document or a definition, or a heap
// copy (owned) of a title that spans lines.
struct LinkTitle {
    const char* data;
    uint32_t size;
    uint32_t owned;  // 1: data is the parse's to free
};

constexpr uint32_t OPENER_STACK_COUNT = 16;
// Backtick runs longer than this are never code span delimiters, which
// bounds the per-length memory of runs seen.
constexpr uint32_t MAX_BACKTICK_RUN = 32;
constexpr uint32_t HTML_HORIZON_COUNT = 4;

struct InlineState {
    ParserArray<InlineMark, 64> marks;  // ordered by start, except fillers
    // Bit k set: a mark of kind k was appended since the block's scan began
    // (all kinds are below 128). Marks only change kind to a filler or to a
    // copy of another mark's kind, so a pass whose kinds have no bit here
    // has nothing to do and is skipped.
    uint64_t kinds_seen[2];
    int in_table_cell;  // the block is a table cell: "\|" is a pipe inside code spans too
    // The bytes the scan stops at, built at the parse's first scan (the mark
    // character map is complete by then).
    StopTable stop_table;
    uint8_t stop_table_ready;

    // Stack tops chained through the marks' forward fields, -1 when empty;
    // which stack holds what is named by the STACK_ values and opener_stack
    // (inline_internal.h).
    int32_t opener_stacks[OPENER_STACK_COUNT];

    // Bracket openers in the order a "]" paired them, chained through back.
    int32_t bracket_pairs_head;
    int32_t bracket_pairs_tail;

    // Titles of the block's made links (link_title); emptied, the owned ones
    // freed, when the block is done.
    ParserArray<LinkTitle, 8> titles;

    // How far each raw-HTML terminator search (comment, processing
    // instruction, declaration, CDATA) ran in vain; offsets only grow.
    uint32_t html_horizons[HTML_HORIZON_COUNT];

    // Greatest start of a backtick run of length k + 1 seen by a closer
    // search, 0 for none. Never reset: offsets only grow through a document,
    // so a start left by an earlier block lies before every run of a later
    // one and reads as none.
    uint32_t backtick_seen[MAX_BACKTICK_RUN];

    // Attribute blocks after elements, sorted by mark; refilled per block.
    ParserArray<AttrRecord, 8> attr_records;

    // Scratch bytes (autolink hrefs with a prefix).
    ParserArray<char, 128> scratch;
};
