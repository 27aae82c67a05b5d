// Line analysis: classifies one line, matches and opens containers, and
// keeps the container stack up to date.
#pragma once

#include <cstdint>

#include "parser/context.h"

enum LineKind : uint8_t {
    LK_BLANK = 0,
    LK_THEMATIC_BREAK = 1,
    LK_ATX_HEADING = 2,
    LK_SETEXT_UNDERLINE = 4,
    LK_INDENTED_CODE = 5,
    LK_FENCED_CODE = 6,
    LK_HTML = 7,
    LK_TEXT = 8,
    LK_TABLE_ROW = 9,
    LK_TABLE_DELIMITER = 10,
    LK_FRONTMATTER = 11,
};

struct LineInfo {
    LineKind kind;
    uint32_t data;      // heading level, column count, front matter origin (1 document, 2 props)
    uint8_t new_block;  // end the current block before this line
    uint32_t beg;       // byte offset of the first content byte
    uint32_t end;       // byte offset after the last content byte
    uint32_t indent;    // columns of indentation relative to the innermost container
};

// The two line slots of the driver and the pivot: the last line that
// started or continued a block, or the constant blank line.
struct LineCursor {
    LineInfo slots[2];
    LineInfo blank;  // all zero, kind LK_BLANK; never modified
    LineInfo* pivot;
};

// Per-line counters of the analysis, shared with the extension recognisers.
struct LineScan {
    uint32_t line_start;  // byte offset of the line's first byte
    uint32_t line_end;    // byte offset of its "\r", "\n" or the document end
    uint32_t off;         // current content position (the line's `beg`)
    uint32_t col;         // absolute column of `off`
    uint32_t indent;      // columns before `off`, relative to the innermost container
    uint32_t n_parents;   // open containers the line continues
    uint32_t n_brothers;  // 1 when the line starts a new item of list n_parents
    uint32_t n_children;  // containers the line opens
    bool inside_component;
    uint32_t hr_horizon;   // thematic-break scans starting before this offset are skipped
    uint8_t brother_task;  // task data of the staged new item
    uint32_t brother_task_offset;
};

// A container mark found by match_container_mark.
struct ContainerMark {
    char mark;  // '>', '-', '+', '*', '.' or ')'
    uint32_t number;
    uint32_t mark_column;
    uint32_t content_column;
    uint32_t after;         // byte offset after the mark and the whitespace that belongs to it
    uint32_t after_col;     // absolute column at `after`
    uint32_t after_indent;  // indentation of the content after the mark
    bool empty_rest;        // only the end of the line follows the mark
};

void line_cursor_init(LineCursor* cur);

// Analyses the line starting at byte offset `start` into `line` (a slot not
// used by the pivot), updating the container stack and pushing container
// records. *next receives the offset of the following line. Returns 0 or -1.
int analyse_line(ParserContext* ctx, LineCursor* cur, uint32_t start, LineInfo* line,
                 uint32_t* next);

// Recognises a block quote or list-item mark at s->off with indentation
// s->indent (columns). Nothing is recognised at or past the code indent.
bool match_container_mark(const ParserContext* ctx, const LineScan* s, ContainerMark* out);

// Pushes a container (growing the stack). Returns its index or -1.
int64_t push_container(ParserContext* ctx, const Container* c);

// Drops the innermost container (its closer records are the caller's).
void pop_container(ParserContext* ctx);

// Whether only bytes of `set` lie between `off` and the line end `end`.
bool only_bytes_until(const char* text, uint32_t off, uint32_t end, const char* set);
