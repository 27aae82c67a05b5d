// The records of line analysis: a line's kind and content range, the
// driver's line slots and the per-line scan counters.
#pragma once

#include <cstdint>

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

// LineInfo data of a front matter line: whose front matter it is.
enum : uint32_t {
    FRONTMATTER_OF_DOCUMENT = 1,
    FRONTMATTER_OF_PROPS = 2,  // a block component's own
};

// LineInfo data of a fenced code line, kept in its block record; indented
// code has 0.
constexpr uint32_t CODE_FENCED = 1;

struct LineInfo {
    LineKind kind;
    uint32_t data;      // heading level, column count, CODE_FENCED, FRONTMATTER_OF_...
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
    uint32_t brother_mark_offset;  // byte offset of the staged new item's mark
};
