// The heal passes and the record they share: the open tail in one buffer
// and the block phase's view of how it ends.
#pragma once

#include "heal/heal_buffer.h"
#include "heal/heal_scan.h"
#include "parser/boundary.h"

// The open tail being healed. Everything before it is final and is not
// in the buffer; offsets here are into the buffer.
struct HealTail {
    HealBuffer* b;
    uint32_t parse_flags;  // the dialect the text is read in
    TextEnd end;           // the end of the text as the block phase files it
    // First byte of the inline text of the block holding the end (a
    // paragraph, an ATX heading, a table's last cell), or HEAL_NONE.
    uint32_t region;
    uint8_t code;     // the text ends inside code (fenced or indented)
    uint8_t html;     // the text ends inside an HTML block
    uint8_t edited;   // a repair changed the text in this round
    uint8_t stale;    // the text changed since `end` was found
    uint8_t scanned;  // `scan` is the scan of the text as it stands
    HealScan scan;    // the scan of the inline text from `region`
};

// Files the buffer's text again in the tail's dialect and fills `end`,
// `region`, `code` and `html`. 0, or -1 on failure.
int heal_tail_read(HealTail* h);
// The scan of the inline text at the end, made once per state of the text.
const HealScan* heal_tail_scan(HealTail* h);

// A pass changed the text: the scan is out of date, and with `restructured`
// the block facts too.
inline void heal_tail_changed(HealTail* h, bool restructured) {
    h->edited = 1;
    h->scanned = 0;
    if (restructured) h->stale = 1;
}

// The same facts from a TextEnd of a text whose first `base` bytes are
// not in the buffer.
void heal_tail_describe(HealTail* h, const TextEnd* end, uint32_t base);

// Line rules (heal_lines.cpp). A list marker at p: "-", "+", "*", or one
// to nine digits and "." or ")", then a blank or the end; the offset after
// it, or HEAL_NONE.
uint32_t heal_list_marker_end(const char* t, uint32_t p, uint32_t end);
// [p, end) at a line's content start opens a block of its own (a fence, a
// heading, a quote, an HTML block, a list item or rule, a table or component
// line, indentation, a blank line).
bool heal_starts_block(const char* t, uint32_t p, uint32_t end);
// The first byte of the line holding p after its blanks, quote marks and
// list markers, not past p.
uint32_t heal_content_start(const char* t, uint32_t n, uint32_t p);
// The line holding p, read with [cut, skip) left out, starts a block.
bool heal_line_starts_block(const char* t, uint32_t n, uint32_t p, uint32_t cut, uint32_t skip);
// Leaving [cut, skip) out of the line holding p would make it start a block
// it does not start now.
bool heal_edit_starts_block(const char* t, uint32_t n, uint32_t p, uint32_t cut, uint32_t skip);

// Structural repairs.
void heal_cut_partial_tag(HealTail* h);
void heal_close_partial_destination(HealTail* h);
void heal_drop_unclosed_brackets(HealTail* h);
void heal_drop_marker_line(HealTail* h);
void heal_escape_quote_numbers(HealTail* h);

// Closers.
void heal_close_inline(HealTail* h);
void heal_close_fence(HealTail* h);
