// Footnotes, shared by both phases: the definitions the block phase files,
// their label table, and the numbers and reference counts emission hands
// out in order of first reference.
#pragma once

#include <cstdint>

#include "parser/context.h"
#include "parser/link_syntax.h"

struct FootnoteEntry {
    uint32_t label_beg, label_end;  // document offsets of the label, between "[^" and "]"
    uint32_t hash;                  // label_hash of the label
    uint32_t record_beg;            // byte offset of its opener record in block_bytes
    uint32_t record_end;            // byte offset after its closer record (emission: once skipped)
    uint32_t position;              // PARSE_SOURCE_POSITIONS: entry of its opener record
    uint32_t number;                // emission: 1, 2, ... once referenced; 0 before
    uint32_t refs;                  // emission: references counted so far (all, at the section)
    uint32_t log_beg, log_end;      // emission: its references' span of footnote_log
};

// The label of a definition opening at `off` ("[^label]:"), on the line
// ending at `end`: *label_beg and *label_end around it and *after past the
// colon and the blanks after it; the label is scan_footnote_label's.
bool match_footnote_def(const char* t, uint32_t off, uint32_t end, uint32_t* label_beg,
                        uint32_t* label_end, uint32_t* after);

// Files a definition; returns its entry index or -1 (logged).
int64_t add_footnote_def(ParserContext* ctx, uint32_t label_beg, uint32_t label_end);

// Builds the label table after the block phase, and makes room for every
// definition in the order. Returns 0 or -1.
int build_footnote_table(ParserContext* ctx);

// The entry of the first definition whose label matches (compared as link
// labels are), or -1.
int64_t find_footnote(const ParserContext* ctx, const char* label, uint32_t size);

// No replay under way (ParserContext::footnote_replay).
constexpr uint32_t NO_FOOTNOTE_REPLAY = 0xFFFFFFFFu;

// The index of one reference to entry i (1 for its first): while the
// section replays a footnote, the one its counting walk logged; else it is
// counted, numbering the footnote at its first reference, and logged when
// it lies in a definition. -1 when the log cannot grow (logged).
int64_t footnote_ref_index(ParserContext* ctx, uint32_t i);

// Frees the entries, the order and the table.
void free_footnotes(ParserContext* ctx);
