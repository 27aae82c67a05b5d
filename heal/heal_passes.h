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
    uint8_t code;    // the text ends inside code (fenced or indented)
    uint8_t html;    // the text ends inside an HTML block
    uint8_t edited;  // the text changed since `end` was found
};

// Files the buffer's text again in the tail's dialect and fills `end`,
// `region`, `code` and `html`. 0, or -1 on failure.
int heal_tail_read(HealTail* h);
// The same facts from a TextEnd of a text whose first `base` bytes are
// not in the buffer.
void heal_tail_describe(HealTail* h, const TextEnd* end, uint32_t base);

// Structural repairs.
void heal_cut_partial_tag(HealTail* h);
void heal_close_partial_destination(HealTail* h);
void heal_drop_unclosed_brackets(HealTail* h);
void heal_drop_marker_line(HealTail* h);
void heal_escape_quote_numbers(HealTail* h);

// Closers.
void heal_close_inline(HealTail* h);
void heal_close_fence(HealTail* h);
