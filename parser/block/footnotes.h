// Footnote definitions in the block phase (a container opened by
// "[^label]:") and in the emission walk (counted and passed over where they
// stand, replayed in a section after the document's last block).
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Line-analysis step: a definition's "[^label]:" at s->off opens a
// footnote container (closing what the line does not continue) and the
// scan moves past it. 1 opened, 0 none, -1 failed.
int open_footnote_def(ParserContext* ctx, LineCursor* cur, LineScan* s);

// Emission: the definition whose opener is at *pos, met where it stands,
// is passed over (*pos moves past its closer). In the document's walk its
// references are counted there first, with those of the definitions
// inside; in the section's replay of a footnote, one inside it was.
// Returns 0, or -1 when the count failed.
int pass_footnote_def(ParserContext* ctx, uint32_t* pos);

// The counting walk met the opener (or closer) of definition `index`:
// where its span of the reference log begins (ends).
void mark_footnote_log(ParserContext* ctx, uint32_t index, bool closer);

// The detail of a definition's opener or closer record of entry `index`.
FootnoteDetail footnote_detail(const ParserContext* ctx, uint32_t index);

// After the document's last block: the section of every referenced
// footnote, by number. Returns 0, a callback's result or -1.
int emit_footnote_section(ParserContext* ctx);
