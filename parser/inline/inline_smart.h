// Smart punctuation (PARSE_SMART_PUNCTUATION): straight quotes to curly
// ones, "--" and "---" to dashes, "..." to an ellipsis, in ordinary text
// only. A filter between the parser and the caller's callbacks.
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

struct SmartFilter {
    ParseCallbacks inner;  // the caller's callbacks
    void* inner_userdata;  // and their userdata
    ParserContext* ctx;
    int verbatim;  // open front matter blocks and autolinks: their text stays as written
    int planning;  // the plan walk of a block: nothing reaches `inner`
    ParserArray<SmartQuote> quotes;  // the planned block's quotes, in order
    uint32_t next_quote;             // the quote the writing walk meets next
};

// Puts the filter between the parser and the callbacks of ctx (set up by
// context_setup); ctx then calls the filter, which calls the caller's.
void smart_install(ParserContext* ctx, SmartFilter* f);
void smart_free(SmartFilter* f);

// Whether a block's text holds a single quote that may open: only then
// does its glyph depend on what follows, and the block is walked twice.
bool smart_block_needs_plan(const ParserContext* ctx, const BlockLine* lines, uint32_t count);

// The plan walk: between begin and end every callback is swallowed and the
// quotes are recorded; end pairs them. Returns 0.
void smart_plan_begin(SmartFilter* f);
void smart_plan_end(SmartFilter* f);
// After the writing walk of a block: the plan is spent.
void smart_block_done(SmartFilter* f);
