// Smart punctuation (PARSE_SMART_PUNCTUATION): straight quotes to curly
// ones, "--" and "---" to dashes, "..." to an ellipsis, in the ordinary text
// runs of inline content (not in code, math, raw HTML, autolinks, escapes,
// entities, destinations or attribute blocks, which never reach it).
#pragma once

#include <cstdint>

#include "parser/array.h"
#include "parser/context.h"

// One quote of ordinary text in the block being planned.
struct SmartQuote {
    uint32_t offset;  // byte offset in the document
    int32_t below;    // the opener under this one on the stack, or -1
    char kind;        // '\'' or '"'
    uint8_t can_open;
    uint8_t can_close;
    uint8_t glyph;  // SmartGlyph written for it
};

// The smart punctuation state of one parse (ParserContext::smart).
struct SmartState {
    int verbatim;                    // inside an autolink: its text stays as written
    int planning;                    // the plan walk of a block: texts are recorded, not written
    ParseCallbacks saved;            // the callbacks, set aside during the plan walk
    ParserArray<SmartQuote> quotes;  // the planned block's quotes, in order
    uint32_t next_quote;             // the quote the writing walk meets next
    // Document bytes [scan_from, next_hit) hold nothing to replace and
    // next_hit may start a replacement (or is the document's size);
    // scan_from is UINT32_MAX before the first scan.
    uint32_t scan_from;
    uint32_t next_hit;
};

void smart_install(ParserContext* ctx, SmartState* s);
void smart_free(SmartState* s);

// Writes (or, in the plan walk, records) one run of ordinary text.
// Returns 0, a callback's result or -1.
int smart_run(ParserContext* ctx, const char* text, uint32_t size);

// Whether the run of `size` bytes at document offset `at` is known to hold
// nothing to replace (from the scan ahead of earlier runs and blocks).
inline bool smart_run_is_plain(const SmartState* f, uint32_t at, uint32_t size) {
    return f->scan_from <= at && at + size <= f->next_hit;
}

// An autolink's text begins or ends.
inline void smart_verbatim(ParserContext* ctx, bool enter) {
    ctx->smart->verbatim += enter ? 1 : -1;
}

// smart_block_has_work past what the last scan ahead answers.
bool smart_block_scan(ParserContext* ctx, const BlockLine* lines, uint32_t count);

// Whether a block holds anything smart punctuation may replace (a quote,
// two hyphens, two dots); a block without is walked as it is without it.
// Most blocks lie before the next such byte already found: inline.
inline bool smart_block_has_work(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    const SmartState* f = ctx->smart;
    if (f->scan_from <= lines[0].beg && lines[count - 1].end <= f->next_hit) return false;
    return smart_block_scan(ctx, lines, count);
}

// Whether a block holds a single quote in ordinary text that may open:
// only then does its glyph depend on what follows, and the block is walked
// twice. Reads the block's resolved marks.
bool smart_block_needs_plan(ParserContext* ctx, const BlockLine* lines, uint32_t count);

// The plan walk: between begin and end the span and text callbacks are set
// aside and the quotes recorded; end gives the callbacks back and pairs them.
void smart_plan_begin(ParserContext* ctx);
void smart_plan_end(ParserContext* ctx);
// After the writing walk of a block: the plan is spent.
void smart_block_done(ParserContext* ctx);
