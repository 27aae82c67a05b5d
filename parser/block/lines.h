// Line analysis: classifies one line and recognises the container marks
// that open or continue containers.
#pragma once

#include <cstdint>

#include "parser/block/line_scan.h"
#include "parser/context.h"

// A container mark found by match_container_mark.
struct ContainerMark {
    ContainerKind kind;  // a quote or a list item
    char mark;           // '>', '-', '+', '*', '.' or ')'
    uint32_t start;      // ordered list item: its number
    uint32_t mark_column;
    uint32_t content_column;
    uint32_t after;         // byte offset after the mark and the whitespace that belongs to it
    uint32_t after_col;     // absolute column at `after`
    uint32_t after_indent;  // indentation of the content after the mark
    bool empty_rest;        // only the end of the line follows the mark
};

void line_cursor_init(LineCursor* cur);

// Skips the spaces and tabs at *off (before `end`), advancing the absolute
// column *col; tabs go to the next multiple of 4, and columns stop growing
// at 2^30.
void skip_ws(const char* t, uint32_t end, uint32_t* off, uint32_t* col);

// Analyses the line starting at byte offset `start` into `line` (a slot not
// used by the pivot), updating the container stack and pushing container
// records. *next receives the offset of the following line. Returns 0 or -1.
int analyse_line(ParserContext* ctx, LineCursor* cur, uint32_t start, LineInfo* line,
                 uint32_t* next);

// Recognises a block quote or list-item mark at s->off with indentation
// s->indent (columns). Nothing is recognised at or past the code indent.
bool match_container_mark(const ParserContext* ctx, const LineScan* s, ContainerMark* out);
