// Footnote definitions in the block phase (a container opened by
// "[^label]:") and in the emission walk (passed over where they stand,
// replayed in a section after the document's last block).
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Line-analysis step: a definition's "[^label]:" at s->off opens a
// footnote container (closing what the line does not continue) and the
// scan moves past it. 1 opened, 0 none, -1 failed.
int open_footnote_def(ParserContext* ctx, LineCursor* cur, LineScan* s);

// Emission: the opener record of a definition at `pos`, met where it
// stands, is passed over with its records; the entries of the
// definitions inside learn their range and source position. Returns the
// offset after its closer.
uint32_t skip_footnote_records(ParserContext* ctx, uint32_t pos);

// The detail of a definition's opener or closer record of entry `index`.
FootnoteDetail footnote_detail(const ParserContext* ctx, uint32_t index);

// After the document's last block: the section of every referenced
// footnote. Returns 0, a callback's result or -1.
int emit_footnote_section(ParserContext* ctx);
