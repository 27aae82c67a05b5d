// Runs of lines that open and close nothing (or end one block and start
// the next), filed without the per-line analysis.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// Files lines from *off on straight into block records, deciding each as
// analyse_line and process_line would, without their per-line set-up:
// plain lines continuing a paragraph (in containers too) and, outside any
// container, code lines of a fence with its closing fence, lines of an
// HTML block up to its terminator, empty lines, and after a blank a
// paragraph's first line, a fence opener, an ATX heading or an HTML
// block's first line (these take the free slot and become the pivot).
// Stops at the first line it cannot decide; *off receives that line (or
// the document end). Returns 0 or -1.
int analyse_run(ParserContext* ctx, LineCursor* cur, uint32_t* off);
