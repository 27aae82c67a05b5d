// Entry points of the inline phase used by block emission.
#pragma once

#include <cstdint>

#include "parser/context.h"

// Reports the spans and texts of one leaf block (paragraph, heading) whose
// lines are given (count >= 1). Returns 0, a callback's result, or -1.
int emit_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t count);

// Reports the head and body of a table (enter/leave of BLOCK_TABLE itself
// are done by block emission). lines[0] is the header row, lines[1] the
// delimiter row, the rest body rows.
int emit_table(ParserContext* ctx, const BlockLine* lines, uint32_t count, uint32_t columns);

// Sets map[b] for each byte the inline scan stops at under parser flags
// `flags` (the bytes of each construct they turn on).
void inline_mark_map(uint32_t flags, unsigned char* map);

// Sets up the inline state at the start of a parse and frees it at the end.
void inline_state_init(ParserContext* ctx);
void inline_state_free(ParserContext* ctx);
