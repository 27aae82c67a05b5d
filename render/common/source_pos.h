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
    uint32_t hint;      // the line the last range started on: ranges come in document order
    uint32_t end_hint;  // the line it ended on, near where the next block starts
};

// Finds the line starts ("\n", "\r\n" and "\r" end a line). Returns 0, or
// -1 when the array cannot be allocated.
int source_lines_build(SourceLines* lines, const char* text, uint32_t size);
void source_lines_free(SourceLines* lines);

// Index of the line holding byte `off`, searched from line `from` (whose
// start is at or before off).
uint32_t source_line_from(const SourceLines* lines, uint32_t from, uint32_t off);
// UTF-16 units of the UTF-8 bytes [from, to) of t.
uint32_t source_utf16_units(const char* t, uint32_t from, uint32_t to);

// source_line_from for the usual case, `off` on line `from` or the next.
// The starts end with two sentinels, so starts[from + 2] is readable.
[[gnu::always_inline]] inline uint32_t source_line_near(const SourceLines* lines, uint32_t from,
                                                        uint32_t off) {
    const uint32_t* st = lines->starts;
    if (off < st[from + 1]) return from;
    if (off < st[from + 2]) return from + 1;
    return source_line_from(lines, from + 1, off);
}

// UTF-16 units from the start of `line` to byte `off`: its bytes when the
// line is all ASCII.
[[gnu::always_inline]] inline uint32_t source_columns(const SourceLines* lines, uint32_t line,
                                                      uint32_t off) {
    uint32_t start = lines->starts[line];
    if (lines->wide && !lines->wide[line]) return off - start;
    return source_utf16_units(lines->text, start, off);
}

// [start line, start column, end line, end column] of the byte range
// [beg, end): the end column is that of the range's last UTF-16 unit, so
// that (start column - 1, end column) are the range's bounds on its lines
// as 0-based string indexes. An empty range ends where it starts. Inline:
// renderers call it once per element.
[[gnu::always_inline]] inline void source_span(SourceLines* lines, uint32_t beg, uint32_t end,
                                               uint32_t out[4]) {
    if (end > lines->size) end = lines->size;
    if (beg > end) beg = end;
    // Ranges come in the order they start.
    uint32_t from = lines->starts[lines->end_hint] <= beg ? lines->end_hint
                    : lines->starts[lines->hint] <= beg   ? lines->hint
                                                          : 0;
    uint32_t bl = source_line_near(lines, from, beg);
    lines->hint = bl;
    out[0] = bl + 1;
    out[1] = source_columns(lines, bl, beg) + 1;
    if (end == beg) {
        out[2] = out[0];
        out[3] = out[1];
        return;
    }
    uint32_t el = source_line_near(lines, bl, end - 1);
    lines->end_hint = el;
    out[2] = el + 1;
    out[3] = source_columns(lines, el, end);
}
