// Source positions for renderers: document byte ranges (from the parser's
// source_range) as 1-based lines and columns. Columns count UTF-16 code
// units, as editors and JavaScript strings count them.
#pragma once

#include <cstdint>

// The line starts of one document, found once per render.
struct SourceLines {
    const char* text;
    uint32_t size;
    uint32_t* starts;  // byte offset of each line's first byte, then UINT32_MAX twice
    uint8_t* wide;     // per line, 1 when it holds a byte above 0x7F; null: unknown for all
    uint32_t count;
    uint32_t hint;  // the line last found: blocks come in document order
};

// Finds the line starts ("\n", "\r\n" and "\r" end a line). Returns 0, or
// -1 when the array cannot be allocated.
int source_lines_build(SourceLines* lines, const char* text, uint32_t size);
void source_lines_free(SourceLines* lines);

// [start line, start column, end line, end column] of the byte range
// [beg, end): the end column is that of the range's last UTF-16 unit, so
// that (start column - 1, end column) are the range's bounds on its lines
// as 0-based string indexes. An empty range ends where it starts.
void source_span(SourceLines* lines, uint32_t beg, uint32_t end, uint32_t out[4]);
